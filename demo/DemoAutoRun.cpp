#include "DemoAutoRun.h"

#include "DemoHostScreen.h"
#include "DemoIposPayment.h"
#include "DemoOperations.h"
#include "DemoRunner.h"
#include "DemoScreenDriver.h"
#include "platform/accessory/AccessoryManager.h"
#include "platform/capture/CaptureDevice.h"
#include "platform/capture/FrameSource.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sim/camera/CodePictures.h"
#include "sim/cards/CardProfile.h"
#include "sim/gateway/ConfigReplies.h"
#include "sim/gateway/FakeGateway.h"
#include "sim/gateway/MileageScripts.h"
#include "sim/gateway/WalletScripts.h"
#include "sim/mp200/Mp200Simulator.h"
#include "sim/tms/FakeTmsServer.h"
#include "update/PcMP200UpdateConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <vector>

namespace zorv::demo {

namespace {

using K = ZorvRequestParam;

const QString kOutFolder = QStringLiteral("out/demo");
// No step of the demo takes longer than this unless something is wrong.
constexpr int kStepLimitMs = 60'000;

// One captured order, so the history search shows what a merchant sees.
sim::ScriptedReply historyWithOneOrder(const sim::RecordedRequest&) {
    const QJsonObject order{{"orderID", "O0000000001"},
                            {"orderReferenceID", "KXNQBLWE-0001"},
                            {"amount", "1200"},
                            {"paymentMethodCode", "001"},
                            {"orderStatus", "capture"},
                            {"paymentTime", "20261213101500"},
                            {"cardNumber", "411111******1111"}};
    return sim::ScriptedReply::json(
        {{"status", "success"}, {"resultCode", "000"}, {"orderInfos", QJsonArray{order}}});
}

// A whole payment of 1,500 yen: the card the simulated reader plays, the
// merchant's configuration, the method asked for, what is done with the
// order afterwards, the controls the merchant taps on the entry scenes, and
// how the screens are shown (amount entry first, pad idiom, language).
struct DemoPayment {
    const char* name;
    const char* profile;
    const char* config;
    const char* paymentMethodCode; // null: the configuration or the merchant decides
    const char* afterSale;         // "requestRefund", "requestCancel" or null
    std::vector<const char*> taps;
    bool amountEntry = false;
    bool pad = false;
    const char* locale = "en";
};

const DemoPayment kPayments[] = {
    {"chip-ic-choice-pin", "chip-ic-choice-pin", "cardLump", nullptr, "requestRefund", {}},
    {"contactless", "contactless-captured", "allServices", "010", "requestCancel", {}},
    {"magstripe-approved", "magstripe-approved", "cardLump", nullptr, nullptr, {}},
    {"unionpay-swipe-with-pin", "unionpay-swipe-with-pin", "allServices", "002", nullptr, {}},
    // The card service, instalments, the first count offered.
    {"chip-instalments",
     "chip-approved",
     "allServices",
     nullptr,
     nullptr,
     {"button", "buttonInstallment", "cell", "buttonSubmit"}},
    {"chip-declined", "chip-refused", "cardLump", nullptr, nullptr, {}},
    // The merchant confirms the amount the host put in.
    {"amount-entry", "chip-approved", "cardLump", nullptr, nullptr, {"payButton"}, true},
    {"pad-amount-entry-pin",
     "chip-ic-choice-pin",
     "cardLump",
     nullptr,
     nullptr,
     {"payButton"},
     true,
     true},
    {"pad-declined", "chip-refused", "cardLump", nullptr, nullptr, {}, false, true},
    // The same payment in each language the library speaks.
    {"lang-ja",
     "chip-ic-choice-pin",
     "cardLump",
     nullptr,
     nullptr,
     {"payButton"},
     true,
     false,
     "ja"},
    {"lang-en",
     "chip-ic-choice-pin",
     "cardLump",
     nullptr,
     nullptr,
     {"payButton"},
     true,
     false,
     "en"},
    {"lang-zh",
     "chip-ic-choice-pin",
     "cardLump",
     nullptr,
     nullptr,
     {"payButton"},
     true,
     false,
     "zh"},
    {"lang-vi",
     "chip-ic-choice-pin",
     "cardLump",
     nullptr,
     nullptr,
     {"payButton"},
     true,
     false,
     "vi"},
    {"lang-in",
     "chip-ic-choice-pin",
     "cardLump",
     nullptr,
     nullptr,
     {"payButton"},
     true,
     false,
     "in"},
};

void print(const QString& title, const std::optional<ZorvResponseDictionary>& response) {
    std::printf("== %s\n%s\n", qPrintable(title),
                response ? response->toJson().constData() : "no answer");
    std::fflush(stdout);
}

// Everything the demo stands up around the library: the fake gateway, the
// simulated MP200 on a local socket, the fake update server, the host's
// screen and the overlay folder that points the library at them.
class DemoBench {
public:
    bool start() {
        const ZorvRequestDictionary header = demoHeader();
        gateway.setAccount(header.value(K::userId()), header.value(K::userPassword()));
        gateway.setRefuseBadBodies(true);
        gateway.setCommandScript(TransactionCommandType::Search, historyWithOneOrder);
        if (!gateway.listenPlain())
            return fail("the fake gateway could not listen on 127.0.0.1");
        if (!overlay.isValid() || !gateway.pointLibraryHere(overlay.path()))
            return fail("could not write the gateway settings");
        if (!reader.listen(
                QStringLiteral("zorv-demo-mp200-%1").arg(QCoreApplication::applicationPid())))
            return fail("the simulated reader could not listen on a local socket");
        tms.files = sim::FakeTmsServer::sampleUpdate();
        if (!tms.listenPlain() || !tms.writeUpdateConfig(overlay.path()))
            return fail("the fake update server could not start");
        Bundle& bundle = Bundle::current();
        const QString before = bundle.overlayFolder();
        bundle.setOverlayFolder(overlay.path());
        PcMP200UpdateConfig::reloadFromBundle();
        bundle.setOverlayFolder(before);

        AccessoryEndpoint endpoint;
        endpoint.kind = AccessoryEndpoint::Kind::LocalSocket;
        endpoint.address = reader.socketPath();
        endpoint.name = QStringLiteral("MP200");
        endpoint.protocolStrings = {reader.config().protocolString};
        endpoint.serialNumber = reader.config().serialNumber;
        accessory = AccessoryManager::shared().attach(endpoint);
        return true;
    }

    ~DemoBench() {
        if (accessory)
            AccessoryManager::shared().detach(accessory);
    }

    static bool fail(const char* why) {
        std::fprintf(stderr, "zorv-demo: %s\n", why);
        return false;
    }

    sim::FakeGateway gateway;
    sim::Mp200Simulator reader;
    sim::FakeTmsServer tms;
    QTemporaryDir overlay;
    AccessoryPtr accessory;
    DemoHostScreen host;
};

bool isScreenless(const DemoOperation& operation) {
    for (const char* name :
         {"startPayment", "requestRefund", "requestCancel", "requestReaderAppUpdateBT"})
        if (qstrcmp(operation.name, name) == 0)
            return false;
    return true;
}

// Runs `operation` while a cooperating person acts on its screens, each
// settled screen written to out/demo/<name>-NN-<what it shows>.png. `watch`
// sees the driver every 50 ms: what the person does away from the screen
// (present a card, type a PIN on the reader, hold up a code) waits there for
// the screen asking for it to have been pictured.
std::optional<ZorvResponseDictionary>
runCooperating(DemoBench& bench, ZorvHandler& handler, const char* operation,
               const ZorvRequestDictionary& request, const QString& name,
               const QStringList& taps = {}, const ZorvRequestDictionary& header = demoHeader(),
               std::function<void(const DemoScreenDriver&)> watch = {}) {
    DemoScreenDriver driver(bench.host.window(), {true, taps, kOutFolder, name});
    QTimer watcher;
    if (watch) {
        QObject::connect(&watcher, &QTimer::timeout, &driver, [&watch, &driver] { watch(driver); });
        watcher.start(50);
    }
    return runAndWait(handler, *findDemoOperation(QString::fromLatin1(operation)), header, request,
                      kStepLimitMs);
}

// Releases what `player` holds back once a new screen has been pictured;
// a hold that no new screen answers (the reader asks again on the same
// screen) lasts a moment only.
std::function<void(const DemoScreenDriver&)> cardholder(sim::CardProfilePlayer& player) {
    return [&player, released = -1, waited = 0](const DemoScreenDriver& driver) mutable {
        if (!player.paused())
            return;
        if ((driver.hasSettled() && driver.settledScreens() != released) || ++waited > 40) {
            released = driver.settledScreens();
            waited = 0;
            player.release();
        }
    };
}

// The host's window in the pad idiom for as long as this lives.
class PadIdiom {
public:
    PadIdiom(Window& window, bool pad) : window_(window), pad_(pad) {
        if (pad_)
            show(UserInterfaceIdiom::Pad, Screen::padSize);
    }
    ~PadIdiom() {
        if (pad_)
            show(UserInterfaceIdiom::Phone, Screen::phoneSize);
    }
    PadIdiom(const PadIdiom&) = delete;
    PadIdiom& operator=(const PadIdiom&) = delete;

private:
    void show(UserInterfaceIdiom idiom, QSize size) {
        Device::current().setUserInterfaceIdiom(idiom);
        window_.resize(size);
    }
    Window& window_;
    bool pad_;
};

void runPayments(DemoBench& bench, ZorvHandler& handler) {
    for (const DemoPayment& payment : kPayments) {
        const QString name = QString::fromLatin1(payment.name);
        QString error;
        const auto profile = sim::CardProfile::named(QString::fromLatin1(payment.profile), &error);
        if (!profile) {
            std::fprintf(stderr, "zorv-demo: %s\n", qPrintable(error));
            continue;
        }
        // The card comes once the reading screen is pictured, and each PIN
        // the reader asks for once its screen is.
        sim::CardProfile held = *profile;
        held.steps[QStringLiteral("TransactionInit")].prepend(
            QJsonObject{{QStringLiteral("action"), QStringLiteral("pause")}});
        sim::CardProfilePlayer player(held, bench.reader, bench.gateway);
        bench.gateway.setCommandScript(TransactionCommandType::Config,
                                       sim::configScript(QString::fromLatin1(payment.config)));
        const PadIdiom idiom(bench.host.window(), payment.pad);

        ZorvRequestDictionary request;
        request.insert(K::amount(), QStringLiteral("1500"));
        request.insert(K::completeView(), QStringLiteral("1"));
        if (payment.amountEntry)
            request.insert(K::inputAmountView(), QStringLiteral("1"));
        if (payment.paymentMethodCode)
            request.insert(K::paymentMethodCode(), QString::fromLatin1(payment.paymentMethodCode));
        QStringList taps;
        for (const char* tap : payment.taps)
            taps << QString::fromLatin1(tap);
        ZorvRequestDictionary header = demoHeader();
        header.insert(K::locale(), QString::fromLatin1(payment.locale));
        const auto response = runCooperating(bench, handler, "startPayment", request, name, taps,
                                             header, cardholder(player));
        print(QStringLiteral("startPayment ") + name, response);
        const QString orderID = response ? response->text(ZorvResponseParam::orderId()) : QString();
        if (!payment.afterSale || orderID.isEmpty())
            continue;
        ZorvRequestDictionary order;
        order.insert(K::orderId(), orderID);
        const QString afterSale = QString::fromLatin1(payment.afterSale);
        print(afterSale, runCooperating(bench, handler, payment.afterSale, order,
                                        name + QLatin1Char('-') +
                                            afterSale.mid(int(qstrlen("request"))).toLower()));
    }
    bench.gateway.setCommandScript(TransactionCommandType::Config, {});
}

// A wallet payment: the merchant picks the wallet the gateway offers and
// saves, then the customer's phone shows its payment code to a still camera.
void runWalletPayment(DemoBench& bench, ZorvHandler& handler) {
    auto phone = std::make_shared<StillFrameSource>();
    const QSize frame(1280, 720);
    phone->show(sim::pictureWithCodes(frame, {}));
    phone->setRepeatInterval(250);
    CaptureDevice::setStillCameras({CaptureDevice::makeStillCamera(
        QStringLiteral("demo-back"), CaptureDevicePosition::Back, phone)});
    bench.gateway.setCommandScript(TransactionCommandType::Config,
                                   sim::configScript(QStringLiteral("multiCode")));
    bench.gateway.setCommandScript(TransactionCommandType::MultiCodePayment,
                                   sim::walletPaymentScript(sim::WalletAnswer::Paid));
    ZorvRequestDictionary request;
    request.insert(K::amount(), QStringLiteral("1500"));
    request.insert(K::completeView(), QStringLiteral("1"));
    request.insert(K::paymentMethodCode(), QStringLiteral("Z01"));
    // The picker's first row leaves the wallet to the gateway; the second is
    // the one wallet the configuration offers.
    const QStringList taps{QStringLiteral("buttonPaymentMethod"), QStringLiteral("cell#2"),
                           QStringLiteral("saveButton")};
    // The code comes up once the camera is back from the picker and pictured.
    bool picked = false;
    bool heldUp = false;
    const auto holdUpPhone = [&](const DemoScreenDriver& driver) {
        if (heldUp || !driver.hasSettled())
            return;
        if (driver.settledScreen() == u"PsPaymentMethodSelect")
            picked = true;
        if (!picked || driver.settledScreen() != u"PsReadQRPayment")
            return;
        heldUp = true;
        phone->show(sim::pictureWithCodes(frame, {{MetadataObjectType::QRCode,
                                                   QStringLiteral("KXNQBLWE-demo-wallet-code"),
                                                   {0.4, 0.3, 0.2, 0.4}}}));
    };
    print(QStringLiteral("startPayment wallet"),
          runCooperating(bench, handler, "startPayment", request, QStringLiteral("wallet"), taps,
                         demoHeader(), holdUpPhone));
    bench.gateway.setCommandScript(TransactionCommandType::Config, {});
    bench.gateway.setCommandScript(TransactionCommandType::MultiCodePayment, {});
    CaptureDevice::setStillCameras({});
}

// A mileage accrual: the amount the host gave confirmed, then the member
// found as the airline and the reader allow, or on the camera.
struct DemoAccrual {
    const char* name;
    const char* paymentMethodCode;
    const char* profile; // what the reader plays; its version picks card or camera
    std::vector<const char*> taps;
};

const DemoAccrual kAccruals[] = {
    {"mileage-united-typed",
     "A02",
     "mileage-waiting",
     {"payButton", "inputMemberNumber=AB12CD34", "payButton"}},
    {"mileage-ana-card", "A01", "mileage-jis2", {"payButton"}},
    // No card comes: the merchant turns to the camera.
    {"mileage-ana-camera", "A01", "mileage-waiting", {"payButton", "buttonQRCode"}},
};

void runMileageAccruals(DemoBench& bench, ZorvHandler& handler) {
    // The member's code on a card held to the camera.
    auto memberCard = std::make_shared<StillFrameSource>();
    const QImage blank = sim::pictureWithCodes(QSize(1280, 720), {});
    const QImage withCode =
        sim::pictureWithCodes(QSize(1280, 720), {{MetadataObjectType::QRCode,
                                                  QString::fromLatin1(sim::kMemberNumber),
                                                  {0.38, 0.3, 0.24, 0.4}}});
    memberCard->setRepeatInterval(250);
    CaptureDevice::setStillCameras({CaptureDevice::makeStillCamera(
        QStringLiteral("demo-back"), CaptureDevicePosition::Back, memberCard)});
    bench.gateway.setCommandScript(TransactionCommandType::Config,
                                   sim::configScript(QStringLiteral("mileage")));
    bench.gateway.setCommandScript(TransactionCommandType::MileAccural,
                                   sim::mileAccrualScript(sim::MileageAnswer::Credited));
    for (const DemoAccrual& accrual : kAccruals) {
        QString error;
        const auto profile = sim::CardProfile::named(QString::fromLatin1(accrual.profile), &error);
        if (!profile) {
            std::fprintf(stderr, "zorv-demo: %s\n", qPrintable(error));
            continue;
        }
        // The member's card comes once its screen is pictured.
        sim::CardProfile held = *profile;
        held.steps[QStringLiteral("TransactionInitForMileage")].prepend(
            QJsonObject{{QStringLiteral("action"), QStringLiteral("pause")}});
        sim::CardProfilePlayer player(held, bench.reader, bench.gateway);
        const auto presentCard = cardholder(player);
        ZorvRequestDictionary request;
        request.insert(K::amount(), QStringLiteral("2000"));
        request.insert(K::inputAmountView(), QStringLiteral("1"));
        request.insert(K::completeView(), QStringLiteral("1"));
        request.insert(K::paymentMethodCode(), QString::fromLatin1(accrual.paymentMethodCode));
        QStringList taps;
        for (const char* tap : accrual.taps)
            taps << QString::fromLatin1(tap);
        const QString name = QString::fromLatin1(accrual.name);
        // The member holds the card up once the camera's screen is pictured.
        memberCard->show(blank);
        bool heldUp = false;
        const auto holdUpCard = [&](const DemoScreenDriver& driver) {
            presentCard(driver);
            if (!heldUp && driver.hasSettled() &&
                driver.settledScreen() == u"PsReadMenbersNumberQr") {
                heldUp = true;
                memberCard->show(withCode);
            }
        };
        print(QStringLiteral("startPayment ") + name,
              runCooperating(bench, handler, "startPayment", request, name, taps, demoHeader(),
                             holdUpCard));
    }
    bench.gateway.setCommandScript(TransactionCommandType::Config, {});
    bench.gateway.setCommandScript(TransactionCommandType::MileAccural, {});
    CaptureDevice::setStillCameras({});
}

// The reader update from the fake server: with its dialogs in each language
// the library speaks (their buttons pressed), then silent. The file list
// waits until the progress over the host's screen is pictured.
void runReaderUpdates(DemoBench& bench, ZorvHandler& handler) {
    bench.reader.config().script = sim::Mp200SimScript::updateAnswers();
    bench.tms.fault = [](const sim::TmsRequest& request) -> std::optional<sim::TmsReply> {
        if (request.command != u"100")
            return std::nullopt;
        sim::TmsReply held;
        held.ending = sim::TmsReply::Ending::Hold;
        return held;
    };
    const auto sendListOncePictured = [&bench](const DemoScreenDriver& driver) {
        if (driver.hasSettled() && driver.settledScreen() == u"AlertController")
            bench.tms.answerHeld();
    };
    for (const char* locale : {"en", "ja", "zh", "vi", "in"}) {
        const QString language = QString::fromLatin1(locale);
        ZorvRequestDictionary header = demoHeader();
        header.insert(K::locale(), language);
        const QString title = QStringLiteral("requestReaderAppUpdateBT");
        print(language == u"en" ? title : title + QLatin1Char(' ') + language,
              runCooperating(bench, handler, "requestReaderAppUpdateBT",
                             {{K::progressDialog(), QStringLiteral("1")}},
                             QStringLiteral("update-dialogs-") + language, {}, header,
                             sendListOncePictured));
    }
    bench.tms.fault = nullptr;
    print(QStringLiteral("requestReaderAppUpdateBT silent"),
          runCooperating(bench, handler, "requestReaderAppUpdateBT",
                         {{K::progressDialog(), QStringLiteral("0")}},
                         QStringLiteral("update-silent")));
}

} // namespace

int runAutoDemo() {
    QDir out(kOutFolder);
    out.mkpath(QStringLiteral("."));
    for (const QString& old : out.entryList({QStringLiteral("*.png")}, QDir::Files))
        out.remove(old);
    // The library's exchange log goes to a file, so the terminal shows the
    // responses alone.
    auto log = std::make_shared<QFile>(out.filePath(QStringLiteral("zorv.log")));
    if (log->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        Log::setSink([log](LogArea, const QString& line) {
            log->write(line.toUtf8());
            log->write("\n");
        });
    // Screens settle at once; the pictures show where each one ends.
    Animator::setInstant(true);

    DemoBench bench;
    if (!bench.start())
        return 1;
    ZorvHandler handler;
    for (const DemoOperation& operation : demoOperations())
        if (isScreenless(operation))
            print(QString::fromLatin1(operation.name),
                  runAndWait(handler, operation, demoHeader(), sampleRequestOf(operation),
                             kStepLimitMs));
    runPayments(bench, handler);
    runWalletPayment(bench, handler);
    runMileageAccruals(bench, handler);
    // The iPos reader: a card paid, and one its chip declines.
    for (const char* profile : {"chip-online", "offline-decline"})
        print(QStringLiteral("startPayment ipos ") + QString::fromLatin1(profile),
              runIposPayment(bench.gateway, bench.host.window(), handler, kOutFolder,
                             QString::fromLatin1(profile)));
    runReaderUpdates(bench, handler);
    std::printf("Screens are in %s/, the library's log in %s\n", qPrintable(kOutFolder),
                qPrintable(log->fileName()));
    return 0;
}

} // namespace zorv::demo
