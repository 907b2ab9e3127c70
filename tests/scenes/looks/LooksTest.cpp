// How the scenes look as a merchant sees them, in every language on the phone
// and the pad: titles, bar buttons and tiles measured with their own font
// against their place, the pad's scenes laid out alike, the reader caption per scene and
// reader, and the words that said something else.
#include "Measure.h"
#include "scenes/mileage-qr/MileageFixture.h"

#include "gateway/PcHttpConfig.h"
#include "model/PcLanguageManager.h"
#include "model/PmPaymentConfigEntity.h"
#include "model/PmTransactionEntity.h"
#include "platform/audio/MicrophonePermission.h"
#include "platform/foundation/StringTable.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Theme.h"
#include "platform/ui/View.h"
#include "reader/mp200/PcCardReaderMP200Controller.h"
#include "scenes/card/PsCardRead.h"
#include "scenes/card/PsEmvAppliSelect.h"
#include "scenes/card/PsInputPIN.h"
#include "scenes/card/PsPaymentFailure.h"
#include "scenes/card/PsPaymentSuccess.h"
#include "scenes/card/PsSelectICApp.h"
#include "scenes/card/PsSignature.h"
#include "scenes/framework/PcAlertControllerManager.h"
#include "scenes/framework/PcOrientationManager.h"
#include "scenes/framework/PcScreenServices.h"
#include "scenes/framework/PpAlertViewController.h"
#include "scenes/framework/PpServiceTypeSelect.h"
#include "scenes/framework/ScreenDevice.h"
#include "scenes/mileage-qr/PsMileAccrualEnter.h"
#include "scenes/mileage-qr/PsReadMenbersNumberCard.h"
#include "scenes/mileage-qr/PsReadMenbersNumberManual.h"
#include "scenes/mileage-qr/PsReadMenbersNumberQr.h"
#include "scenes/mileage-qr/PsReadQRPayment.h"
#include "scenes/payment/PsPaymentEnter.h"
#include "scenes/payment/PsPaymentFrequency.h"
#include "scenes/payment/PsPaymentTimesSelect.h"
#include "scenes/payment/PsServiceTypeSelect.h"
#include "support/ListDrag.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <functional>
#include <span>

using namespace zorv;
using namespace zorv::test;

inline void PrintTo(const QRect& r, std::ostream* os) {
    *os << r.width() << 'x' << r.height() << " at (" << r.x() << ',' << r.y() << ')';
}

namespace {

struct Language {
    LanguageTypeInApp type;
    const char* code;
};
const Language kLanguages[] = {
    {LanguageTypeInApp::JAPANESE, "ja"}, {LanguageTypeInApp::ENGLISH, "en"},
    {LanguageTypeInApp::CHINESE, "zh"},  {LanguageTypeInApp::INDONESIA, "id"},
    {LanguageTypeInApp::VIETNAM, "vi"},
};

// The least room a title leaves to its bar's top and bottom edges.
constexpr int kBarInset = 8;

// The service tiles by tag, with the key of each one's label.
struct Tile {
    qint64 tag;
    const char* key;
};
const Tile kTiles[] = {
    {1, "Button_004_1"},  {2, "Button_004_2"},  {3, "Button_004_3"},  {4, "Button_004_4"},
    {5, "Button_004_11"}, {6, "Button_004_12"}, {7, "Button_004_13"},
};

// A scene with a title as the flow shows it: what the session holds then,
// the scene, the button a person taps there to reach it, if any, and whether
// the flow turns a phone to landscape for it.
struct TitledScene {
    const char* name;
    std::function<std::shared_ptr<BsSceneBase>()> make;
    const char* tap = nullptr;
    bool landscape = false;
};

PmTransactionEntity& session() {
    return PmTransactionEntity::instance();
}

std::shared_ptr<BsSceneBase> result(const PaymentMethod& method, bool success) {
    session().paymentMethod = method;
    if (success)
        return std::make_shared<PsPaymentSuccess>();
    return std::make_shared<PsPaymentFailure>();
}

template <typename T> std::shared_ptr<BsSceneBase> forAirline(Airline airline) {
    session().paymentMethod = airline == Airline::ANA      ? PaymentMethod::anaMileage()
                              : airline == Airline::United ? PaymentMethod::unitedMileage()
                                                           : PaymentMethod::otherMileage();
    auto scene = std::make_shared<T>();
    scene->airline = airline;
    scene->amount = 4500;
    return scene;
}

std::shared_ptr<BsSceneBase> walletCode() {
    // The merchant takes any wallet the gateway tells from the code.
    auto multiCode = std::make_shared<PmPaymentConfigEntity::PmPaymentDefinition>();
    multiCode->paymentMethodCode = PaymentMethod::multiCode().code();
    multiCode->supportedPaymentMethodCode = {"030", "040", "060"};
    PmPaymentConfigEntity config;
    config.paymentDefinition->setEntities({multiCode});
    PmPaymentConfigEntity::instance().copyFrom(config);
    session().paymentMethod = PaymentMethod::multiCode();
    session().amount = 1500;
    return std::make_shared<PsReadQRPayment>();
}

std::vector<TitledScene> titledScenes() {
    return {
        {"service choice",
         [] {
             return std::make_shared<PsServiceTypeSelect>();
         }},
        {"amount entry",
         [] {
             return std::make_shared<PsPaymentEnter>();
         }},
        {"plan choice",
         [] {
             session().paymentMethod = PaymentMethod::credit();
             return std::make_shared<PsPaymentFrequency>();
         }},
        {"instalment count",
         [] {
             auto scene = std::make_shared<PsPaymentTimesSelect>();
             scene->selectionElements = {3, 6, 12};
             return scene;
         }},
        {"bonus month",
         [] {
             session().paymentPlan = PaymentPlan::MonthWithBonus;
             auto scene = std::make_shared<PsPaymentTimesSelect>();
             scene->selectMonthOrTimes = true;
             scene->selectionElements = {1, 7};
             return scene;
         }},
        {"card reading",
         [] {
             return std::make_shared<PsCardRead>();
         }},
        {"chip application wait",
         [] {
             return std::make_shared<PsSelectICApp>();
         }},
        {"chip application list",
         [] {
             return std::make_shared<PsEmvAppliSelect>();
         }},
        {"PIN entry",
         [] {
             return std::make_shared<PsInputPIN>();
         }},
        {"success",
         [] {
             return result(PaymentMethod::credit(), true);
         }},
        {"success ANA",
         [] {
             return result(PaymentMethod::anaMileage(), true);
         }},
        {"success United",
         [] {
             return result(PaymentMethod::unitedMileage(), true);
         }},
        {"success other airline",
         [] {
             return result(PaymentMethod::otherMileage(), true);
         }},
        {"failure",
         [] {
             return result(PaymentMethod::credit(), false);
         }},
        {"failure ANA",
         [] {
             return result(PaymentMethod::anaMileage(), false);
         }},
        {"failure United",
         [] {
             return result(PaymentMethod::unitedMileage(), false);
         }},
        {"failure other airline",
         [] {
             return result(PaymentMethod::otherMileage(), false);
         }},
        {"accrual ANA",
         [] {
             return forAirline<PsMileAccrualEnter>(Airline::ANA);
         }},
        {"accrual United",
         [] {
             return forAirline<PsMileAccrualEnter>(Airline::United);
         }},
        {"accrual other airline",
         [] {
             return forAirline<PsMileAccrualEnter>(Airline::Other);
         }},
        {"member card",
         [] {
             return forAirline<PsReadMenbersNumberCard>(Airline::ANA);
         }},
        {"member code",
         [] {
             return forAirline<PsReadMenbersNumberQr>(Airline::ANA);
         }},
        {"member number ANA",
         [] {
             return forAirline<PsReadMenbersNumberManual>(Airline::ANA);
         }},
        {"member number United",
         [] {
             return forAirline<PsReadMenbersNumberManual>(Airline::United);
         }},
        {"wallet code", walletCode},
        {"wallet choice", walletCode, "buttonPaymentMethod"},
        {"signature", [] { return std::make_shared<PsSignature>(); }, nullptr, true},
    };
}

class LooksTest : public MileageTest {
protected:
    void SetUp() override {
        MileageTest::SetUp();
        // The scenes take their layouts for the device's idiom.
        installDeviceIdiom();
        showResultScreens();
    }

    // Shows the scene `make` makes afresh on the phone or the pad; a scene
    // takes its layout for the device it is made on.
    template <typename Make> auto showOn(bool pad, Make make) {
        if (PcAlertControllerManager::isShowingAlert())
            PpAlertViewController::dismissAlert();
        turnUpright();
        useDevice(pad);
        auto scene = make();
        show(scene);
        drainEvents();
        return scene;
    }

    // Shows `titled` afresh on the phone or the pad as the flow leaves it;
    // `pushed` over another scene, it shows its way back as well.
    void showTitled(bool pad, const TitledScene& titled, bool pushed = false) {
        session().reset(false);
        PmPaymentConfigEntity::instance().reset();
        session().sdkPaymentParameters.showPaymentResultView = true;
        std::shared_ptr<BsSceneBase> scene;
        if (pushed) {
            showOn(pad, [] { return std::make_shared<BsSceneBase>(); });
            scene = titled.make();
            changer->pushSceneWithStyle(scene, BcSceneChangerTransitionStyle::SlideRightToLeft);
            ASSERT_TRUE(runUntil([&] { return top() == scene.get(); }));
            ASSERT_TRUE(waitIdle());
            drainEvents();
        } else {
            scene = showOn(pad, titled.make);
        }
        if (titled.landscape) {
            // As the flow asks once the scene is in; a pad stays as it is.
            scene->requestOrientation(InterfaceOrientation::LandscapeLeft);
            ASSERT_TRUE(runUntil([pad] { return pad || PcOrientationManager::isLandscape(); }));
            ASSERT_TRUE(waitIdle());
        }
        if (!titled.tap)
            return;
        auto* button = top()->view()->findChild<QWidget*>(titled.tap);
        ASSERT_NE(button, nullptr) << titled.name;
        tapAndSettle(button);
    }

    // Turns the interface back to portrait after a scene that turned it.
    void turnUpright() {
        if (!PcOrientationManager::isLandscape())
            return;
        PcOrientationManager::instance().resetForTesting();
        Device::current().setOrientation(InterfaceOrientation::Portrait);
        ASSERT_TRUE(runUntil([] { return !PcOrientationManager::isLandscape(); }));
        ASSERT_TRUE(waitIdle());
    }

    void TearDown() override {
        turnUpright();
        MileageTest::TearDown();
    }

    static void speak(const Language& language) {
        PcLanguageManager::instance().setCurrentLanguage(language.type);
    }

    static QString where(const Language& language, bool pad, const char* what) {
        return QStringLiteral("%1 %2 %3: ")
            .arg(QLatin1String(language.code), pad ? QStringLiteral("pad") : "phone",
                 QLatin1String(what));
    }

    // Every text of one language's tables into `texts`, by key.
    static void readCatalogue(const char* folder, QHash<QString, QString>& texts) {
        const QDir tables(QStringLiteral(":/zorv/strings/") + QLatin1String(folder));
        for (const QString& name : tables.entryList({QStringLiteral("*.json")})) {
            QFile file(tables.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            QString error;
            ASSERT_TRUE(StringTable::parseTable(file.readAll(), texts, &error))
                << error.toStdString();
        }
        ASSERT_GT(texts.size(), 100);
    }

    void grabTop(const Language& language, bool pad, const QString& name) {
        grab(window.get(), QStringLiteral("looks-%1-%2-%3")
                               .arg(name, QLatin1String(language.code),
                                    pad ? QStringLiteral("pad") : QStringLiteral("phone")));
    }

    // Every one of `texts` as the card-reading scene's guide line and a
    // one-answer alert's message draw it on the phone or the pad, measured by
    // unspacedMisfit with `words`: what is wrong, by place and key, goes into
    // `misfits`. The `pictured` texts are grabbed on the scene's error line
    // and in the alert.
    void measureUnspaced(const Language& language, bool pad, const QHash<QString, QString>& texts,
                         const QStringList& words, std::span<const char* const> pictured,
                         const QString& name, QStringList& misfits, int& measured) {
        const auto measureEach = [&](Label* label, const char* place) {
            for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                ++measured;
                const QString misfit = unspacedMisfit(label, it.value(), words);
                if (!misfit.isEmpty())
                    misfits << where(language, pad, place) + it.key() + QStringLiteral(": ") +
                                   misfit;
            }
        };
        session().reset(false);
        showOn(pad, [] { return std::make_shared<PsCardRead>(); });
        auto* guide = dynamic_cast<Label*>(
            top()->view()->findChild<QLabel*>(QStringLiteral("cardReadLabel")));
        ASSERT_NE(guide, nullptr);
        ASSERT_GT(guide->textRoom().width(), 0);
        const QString ownGuide = guide->text();
        measureEach(guide, "guide");
        guide->setText(ownGuide);
        auto* errorLine = top()->view()->findChild<QLabel*>(QStringLiteral("errorMessageLabel"));
        ASSERT_NE(errorLine, nullptr);
        for (const char* key : pictured) {
            errorLine->setText(texts.value(QString::fromLatin1(key)));
            drainEvents();
            grabTop(language, pad, name + QStringLiteral("-scene-") + key);
        }
        PpAlertViewController::showAlert(std::nullopt, localizedString("Zorv_error_a3"), {},
                                         localizedString("kq_t_006"));
        ASSERT_TRUE(runUntil([this] { return alert() && alert()->messageLabel(); }));
        drainEvents();
        grabTop(language, pad, name + QStringLiteral("-alert"));
        auto* message = dynamic_cast<Label*>(alert()->messageLabel());
        ASSERT_NE(message, nullptr);
        ASSERT_GT(message->textRoom().width(), 0);
        measureEach(message, "alert");
        for (const char* key : pictured) {
            alert()->setMessage(texts.value(QString::fromLatin1(key)));
            drainEvents();
            grabTop(language, pad, name + QStringLiteral("-alert-") + key);
        }
        PpAlertViewController::dismissAlert();
        ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
    }

    QLabel* title() const {
        QWidget* v = top() ? top()->view() : nullptr;
        if (!v)
            return nullptr;
        auto* label = v->findChild<QLabel*>(QStringLiteral("titlebarTitle"));
        return label ? label : v->findChild<QLabel*>(QStringLiteral("titleberTitle"));
    }
};

} // namespace

TEST_F(LooksTest, EveryTileLabelFitsItsTileInEveryLanguage) {
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true}) {
        for (const Language& language : kLanguages) {
            speak(language);
            configure({{"001", {{"10", {}}}},
                       {"010", {}},
                       {"002", {}},
                       {"030", {}},
                       {"A01", {}},
                       {"A02", {}},
                       {"AZZ", {}}});
            const auto scene = showOn(pad, [] { return std::make_shared<PsServiceTypeSelect>(); });
            CollectionView* grid = scene->collectionView();
            ASSERT_EQ(grid->numberOfItems(), int(std::size(kTiles)));
            for (int i = 0; i < grid->numberOfItems(); ++i) {
                auto* cell = qobject_cast<PpServiceTypeSelect*>(grid->cellForItem(i));
                ASSERT_NE(cell, nullptr);
                const qint64 tag = view::tag(cell->button());
                const auto tile = std::find_if(std::begin(kTiles), std::end(kTiles),
                                               [tag](const Tile& t) { return t.tag == tag; });
                ASSERT_NE(tile, std::end(kTiles)) << tag;
                ++measured;
                const QString misfit = tileMisfit(cell->button(), localizedString(tile->key));
                if (!misfit.isEmpty())
                    misfits << where(language, pad, tile->key) + misfit;
            }
            grabTop(language, pad, QStringLiteral("service-choice"));
        }
    }
    EXPECT_EQ(measured, 2 * 5 * int(std::size(kTiles)));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, EveryTitleAndBarButtonFitsItsBarInEveryLanguage) {
    QStringList misfits;
    for (bool pad : {false, true}) {
        for (const Language& language : kLanguages) {
            speak(language);
            for (const TitledScene& titled : titledScenes()) {
                ASSERT_NO_FATAL_FAILURE(showTitled(pad, titled));
                QLabel* label = title();
                ASSERT_NE(label, nullptr) << titled.name;
                auto* bar = top()->view()->findChild<QWidget*>(QStringLiteral("titleBar"));
                ASSERT_NE(bar, nullptr) << titled.name;
                EXPECT_FALSE(label->text().isEmpty()) << titled.name;
                const QString misfit = titleMisfit(label, bar, kBarInset);
                if (!misfit.isEmpty())
                    misfits << where(language, pad, titled.name) + misfit;
                // The bar's buttons keep their size of type: their words show
                // whole or not at all.
                for (auto* button : bar->findChildren<QAbstractButton*>()) {
                    if (!button->isVisibleTo(bar) || button->text().isEmpty())
                        continue;
                    const QString cut = tileMisfit(button, button->text());
                    if (!cut.isEmpty())
                        misfits << where(language, pad, titled.name) + button->objectName() +
                                       QStringLiteral(" ") + cut;
                }
                grabTop(language, pad,
                        QStringLiteral("title-") +
                            QString::fromLatin1(titled.name).replace(' ', '-'));
            }
        }
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, OnThePadEveryPortraitSceneHasTheSameBarAndCentredColumn) {
    struct Frame {
        std::string scene;
        int barHeight;
        QRect column;
        // Where the way back draws its mark, pushed over another scene.
        QRect back;
    };
    std::vector<Frame> frames;
    speak(kLanguages[1]);
    for (const TitledScene& titled : titledScenes()) {
        ASSERT_NO_FATAL_FAILURE(showTitled(true, titled, true));
        QWidget* v = top()->view();
        auto* bar = v->findChild<QWidget*>(QStringLiteral("titleBar"));
        auto* column = v->findChild<QWidget*>(QStringLiteral("content"));
        ASSERT_NE(bar, nullptr) << titled.name;
        ASSERT_NE(column, nullptr) << titled.name;
        QRect back;
        if (auto* leading = bar->findChild<QWidget*>(QStringLiteral("titleLeading")))
            for (auto* button : leading->findChildren<QAbstractButton*>())
                if (button->isVisibleTo(v))
                    back = inkRect(button, window.get());
        frames.push_back({titled.name, bar->height(),
                          QRect(column->mapTo(window.get(), QPoint()), column->size()), back});
    }
    const Frame& first = frames.front();
    EXPECT_EQ(first.column.left(), window->width() - first.column.left() - first.column.width())
        << "the column is centred";
    EXPECT_LT(first.column.width(), window->width()) << "the column is narrower than the pad";
    ASSERT_FALSE(first.back.isEmpty()) << first.scene << " shows its way back";
    int backs = 0;
    for (const Frame& frame : frames) {
        EXPECT_EQ(frame.barHeight, first.barHeight) << frame.scene << " against " << first.scene;
        EXPECT_EQ(frame.column.left(), first.column.left()) << frame.scene;
        EXPECT_EQ(frame.column.width(), first.column.width()) << frame.scene;
        if (frame.back.isEmpty())
            continue;
        ++backs;
        EXPECT_EQ(frame.back, first.back) << frame.scene << "'s way back against " << first.scene;
    }
    EXPECT_GT(backs, 10);
}

TEST_F(LooksTest, TheReaderCaptionSaysWhatTheSceneOnItsReaderTakes) {
    struct Case {
        const char* scene;
        CardReaderType reader;
        std::function<std::shared_ptr<BsSceneBase>()> make;
        const char* instruction;
        // The iPos has been started and waits for the card: the caption
        // follows the scene's guide to that step.
        bool started = false;
    };
    const auto amountEntry = [] {
        return std::make_shared<PsPaymentEnter>();
    };
    const auto serviceChoice = [] {
        return std::make_shared<PsServiceTypeSelect>();
    };
    const auto planChoice = [] {
        session().paymentMethod = PaymentMethod::credit();
        return std::make_shared<PsPaymentFrequency>();
    };
    // Scenes that take no card of their own name every way the reader takes
    // one: the iPos takes no taps. A scene that reads a card asks in its
    // caption for what its guide line asks for at that step.
    const std::vector<Case> cases{
        {"amount entry", CardReaderType::MP200, amountEntry, "swiperInsertTipStr"},
        {"amount entry", CardReaderType::iPos, amountEntry, "Text_008_3"},
        {"service choice", CardReaderType::MP200, serviceChoice, "swiperInsertTipStr"},
        {"service choice", CardReaderType::iPos, serviceChoice, "Text_008_3"},
        {"plan choice", CardReaderType::iPos, planChoice, "Text_008_3"},
        {"accrual", CardReaderType::iPos,
         [] { return forAirline<PsMileAccrualEnter>(Airline::ANA); }, "Text_008_3"},
        {"chip application list", CardReaderType::iPos,
         [] { return std::make_shared<PsEmvAppliSelect>(); }, "Text_008_3"},
        // Before the reader names its way of reading: a chip or a stripe.
        {"card reading", CardReaderType::MP200, [] { return std::make_shared<PsCardRead>(); },
         "Text_008_3"},
        {"card reading", CardReaderType::iPos, [] { return std::make_shared<PsCardRead>(); },
         "Text_008_7"},
        {"card reading", CardReaderType::iPos, [] { return std::make_shared<PsCardRead>(); },
         "Text_008_3", true},
        // A member card is swiped, never inserted.
        {"member card", CardReaderType::MP200,
         [] { return forAirline<PsReadMenbersNumberCard>(Airline::ANA); }, "Text_052_1"},
        {"member card", CardReaderType::iPos,
         [] { return forAirline<PsReadMenbersNumberCard>(Airline::ANA); }, "Text_052_4"},
        {"member card", CardReaderType::iPos,
         [] { return forAirline<PsReadMenbersNumberCard>(Airline::ANA); }, "Text_052_1", true},
    };
    auto& services = PcScreenServices::instance();
    const auto iposPresence = services.isPosExist;
    MicrophonePermission::shared().setStatus(MicrophonePermission::Status::Authorized);
    auto& link = PcCardReaderMP200Controller::instance().mp200Connect();
    for (const Language& language : kLanguages) {
        speak(language);
        for (const Case& c : cases) {
            const bool ipos = c.reader == CardReaderType::iPos;
            SCOPED_TRACE(std::string(language.code) + " " + c.scene + (ipos ? " iPos" : " MP200") +
                         (c.started ? " started" : ""));
            session().reset(false);
            PcHttpConfig::instance().setCardReaderType(c.reader);
            link.setMp200DeviceName(QStringLiteral("Zorv042"));
            const auto scene = showOn(false, c.make);
            auto* caption =
                top()->view()->findChild<QLabel*>(QStringLiteral("cardReaderStatusLabel"));
            ASSERT_NE(caption, nullptr);
            // The reader comes on line while the scene is on screen.
            if (ipos) {
                services.isPosExist = [] {
                    return true;
                };
                services.iPosReaderStatusString.set(QStringLiteral("connected"));
            } else {
                link.blstatus().set(PcMP200BluetoothConnect::BT_ONLINE);
            }
            drainEvents();
            if (c.started) {
                auto* reading = dynamic_cast<iPosReaderDelegate*>(scene.get());
                ASSERT_NE(reading, nullptr);
                reading->iPosWaitingUser();
                drainEvents();
            }
            const QString expected =
                (ipos ? QString() : QStringLiteral("Zorv042 ")) + localizedString(c.instruction);
            EXPECT_EQ(caption->text(), expected);
            // With the reader's name or without, its lines break as any
            // wrapped label's: no word alone on the last.
            if (caption->isVisible() && QByteArrayList{"en", "id", "vi"}.contains(language.code)) {
                auto* wrapped = dynamic_cast<Label*>(caption);
                ASSERT_NE(wrapped, nullptr);
                const QString misfit = loneWordMisfit(wrapped);
                EXPECT_TRUE(misfit.isEmpty()) << misfit.toStdString();
            }
            // A scene with a guide line of its own says the same in both.
            if (auto* guide = top()->view()->findChild<QLabel*>(QStringLiteral("cardReadLabel"))) {
                EXPECT_EQ(guide->text(), localizedString(c.instruction)) << "the guide line";
            }
            grabTop(language, false,
                    QStringLiteral("caption-%1-%2%3")
                        .arg(QString::fromLatin1(c.scene).replace(' ', '-'),
                             ipos ? QStringLiteral("ipos") : QStringLiteral("mp200"),
                             c.started ? QStringLiteral("-started") : QString()));
            // The scene goes with its reader, before the next one is set up.
            window->setRootViewController(nullptr);
            changer.reset();
            session().reset(false);
            drainEvents();
            services.isPosExist = iposPresence;
            resetMp200Link();
        }
    }
}

TEST_F(LooksTest, WordsThatSaidSomethingElseAreGone) {
    struct Case {
        LanguageTypeInApp language;
        const char* key;
        const char* refused;
        const char* why;
    };
    const Case cases[] = {
        {LanguageTypeInApp::INDONESIA, "kq_t_003", "Menyerah",
         "stopping the check is no surrender"},
        {LanguageTypeInApp::VIETNAM, "kq_t_003", "Từ bỏ", "stopping the check is no renouncing"},
        {LanguageTypeInApp::CHINESE, "TitlePaymentSelect", "付款方式", "the plan, not the method"},
        {LanguageTypeInApp::CHINESE, "Text_006_1", "付款方式", "the plan, not the method"},
        {LanguageTypeInApp::CHINESE, "Zorv_error_a2", "付款方式", "the plan, not the method"},
        {LanguageTypeInApp::VIETNAM, "TitlePaymentSelect", "hình thức thanh toán",
         "the plan, not the method"},
        {LanguageTypeInApp::VIETNAM, "Text_006_1", "hình thức thanh toán",
         "the plan, not the method"},
        {LanguageTypeInApp::VIETNAM, "Zorv_error_a2", "hình thức thanh toán",
         "the plan, not the method"},
        {LanguageTypeInApp::INDONESIA, "TitlePaymentSelect", "cara pembayaran",
         "the plan, not the method"},
        {LanguageTypeInApp::INDONESIA, "Text_013_2_5", "Bergulir", "revolving credit"},
        {LanguageTypeInApp::INDONESIA, "kq_t_006", "Oke", "the button reads OK"},
    };
    for (const Case& c : cases) {
        PcLanguageManager::instance().setCurrentLanguage(c.language);
        EXPECT_FALSE(
            localizedString(c.key).contains(QString::fromUtf8(c.refused), Qt::CaseInsensitive))
            << c.key << " in " << rawValue(c.language).toStdString() << ": " << c.why;
    }

    // Beside "Retry" under a payment whose result is unknown, the second
    // answer says what stops: a bare "Stop" reads as cancelling a payment
    // that may have gone through.
    const struct {
        LanguageTypeInApp language;
        const char* bare;
    } bareStops[] = {
        {LanguageTypeInApp::ENGLISH, "Stop"},
        {LanguageTypeInApp::VIETNAM, "Dừng lại"},
        {LanguageTypeInApp::INDONESIA, "Hentikan"},
    };
    for (const auto& stop : bareStops) {
        PcLanguageManager::instance().setCurrentLanguage(stop.language);
        EXPECT_NE(localizedString("kq_t_003").trimmed(), QString::fromUtf8(stop.bare))
            << rawValue(stop.language).toStdString() << ": say what stops";
    }

    // The wallet button before a wallet is chosen: the gateway tells the
    // wallet from the code, it is not unknown.
    const char* unknown[] = {"不明", "Unknown", "未知", "Tidak diketahui", "Không xác định"};
    for (size_t i = 0; i < std::size(kLanguages); ++i) {
        speak(kLanguages[i]);
        showOn(false, walletCode);
        auto* button = top()->view()->findChild<QAbstractButton*>("buttonPaymentMethod");
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->text().contains(QString::fromUtf8(unknown[i])))
            << kLanguages[i].code << ": " << button->text().toStdString();
    }
}

TEST_F(LooksTest, TheRetryAlertsAnswersSitSideBySideWhereEachFitsHalfTheCard) {
    // The retry alert of an unconfirmed payment: two short answers side by
    // side, two that do not both fit half the card one above the other, and
    // either way both whole.
    const struct {
        Language language;
        bool sideBySide;
        bool spaced;
    } rows[] = {
        {kLanguages[0], true, false}, {kLanguages[1], false, true}, {kLanguages[2], true, false},
        {kLanguages[3], false, true}, {kLanguages[4], false, true},
    };
    for (bool pad : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(where(row.language, pad, "retry alert").toStdString());
            speak(row.language);
            showOn(pad, walletCode);
            PpAlertViewController::showConfirm(std::nullopt, localizedString("Zorv_error_a3"),
                                               localizedString("kq_t_002"), {},
                                               localizedString("kq_t_003"), {});
            ASSERT_TRUE(runUntil([this] { return alert() && alert()->buttons().size() == 2; }));
            drainEvents();
            grabTop(row.language, pad, QStringLiteral("retry-alert"));
            // Its message too keeps more than a word, or a character, on its
            // last line.
            auto* message = dynamic_cast<Label*>(alert()->messageLabel());
            ASSERT_NE(message, nullptr);
            EXPECT_EQ(row.spaced ? loneWordMisfit(message)
                                 : unspacedMisfit(message, message->text(), {}),
                      "");
            const QList<Button*> answers = alert()->buttons();
            ASSERT_EQ(answers.size(), 2);
            for (Button* answer : answers)
                EXPECT_EQ(tileMisfit(answer, answer->text()), "");
            const QRect first(answers[0]->mapTo(window.get(), QPoint()), answers[0]->size());
            const QRect second(answers[1]->mapTo(window.get(), QPoint()), answers[1]->size());
            if (row.sideBySide) {
                EXPECT_EQ(first.top(), second.top()) << "on one row";
                EXPECT_LT(first.right(), second.left()) << "the cancel answer first";
            } else {
                EXPECT_LT(first.bottom(), second.top()) << "the cancel answer above";
                EXPECT_EQ(first.left(), second.left()) << "in one column";
            }
            PpAlertViewController::dismissAlert();
            ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        }
    }
}

TEST_F(LooksTest, EveryJapaneseTextBreaksBetweenPhrases) {
    // Every Japanese text of the catalogue, as the phone's and the pad's
    // guide lines and the alert's message would draw it.
    QHash<QString, QString> texts;
    ASSERT_NO_FATAL_FAILURE(readCatalogue("languageOptionJa", texts));
    // Texts as the payment shows them: a payment name put in, and a reader's
    // code after a text with no place of its own for it.
    speak(kLanguages[0]);
    for (const char* key : {"result_code_905", "MSR_Error"})
        ASSERT_TRUE(texts.contains(QString::fromLatin1(key))) << key;
    texts.insert(QStringLiteral("result_code_905-named"),
                 StringTable::format(texts.value(QStringLiteral("result_code_905")),
                                     {localizedString("Button_004_1")}));
    texts.insert(QStringLiteral("MSR_Error-coded"),
                 texts.value(QStringLiteral("MSR_Error")) + QStringLiteral("(1201)"));
    // Texts whose lines a person looks at in the pictures, on the card
    // reading scene's error line and in the alert.
    const char* pictured[] = {
        "MSR_Error-coded",       "EMVCL_Error",   "EMVCL_0x80000005", "IPOS_TIMEOUT",
        "result_code_905-named", "Zorv_error_a4", "result_code_101",  "GetCardReaderIdFail",
        "URL_IPOS_Error_5114",   "Dialog_032_5",  "result_code_B02",  "connection_error",
    };
    for (const char* key : pictured)
        ASSERT_TRUE(texts.contains(QString::fromLatin1(key))) << key;
    // Words a line must not break inside: the issue's own, the loanwords and
    // compounds the catalogue uses most, the polite ending that was cut one
    // character from its end, the compound verbs and set phrase whose
    // okurigana gives way to a kanji, a closing bracket with the particle
    // after it, a quoted button name, and a bracketed code with its word and
    // with the phrase before it.
    const QStringList words{
        QStringLiteral("アプリケーション"),
        QStringLiteral("カードリーダー"),
        QStringLiteral("スワイプ"),
        QStringLiteral("再起動"),
        QStringLiteral("サーバー"),
        QStringLiteral("パスワード"),
        QStringLiteral("タイムアウト"),
        QStringLiteral("キャンセル"),
        QStringLiteral("マイレージカード"),
        QStringLiteral("お客様"),
        QStringLiteral("ください"),
        QStringLiteral("確認"),
        QStringLiteral("決済"),
        QStringLiteral("取引履歴"),
        QStringLiteral("接続"),
        QStringLiteral("暗証番号"),
        QStringLiteral("加盟店"),
        QStringLiteral("発行会社"),
        QStringLiteral("読み取れ"),
        QStringLiteral("読み取られ"),
        QStringLiteral("読み取り"),
        QStringLiteral("読み取って"),
        QStringLiteral("問い合わせ"),
        QStringLiteral("取り消され"),
        QStringLiteral("書き込め"),
        QStringLiteral("受け付け"),
        QStringLiteral("接続し直して"),
        QStringLiteral("もう一度"),
        QStringLiteral("」を"),
        QStringLiteral("「結果を確認」"),
        QStringLiteral("（コード %@）"),
        QStringLiteral("しました（%@）"),
    };
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true})
        ASSERT_NO_FATAL_FAILURE(measureUnspaced(kLanguages[0], pad, texts, words, pictured,
                                                QStringLiteral("japanese"), misfits, measured));
    EXPECT_EQ(measured, 4 * int(texts.size()));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, NoChineseCharacterIsLeftAloneOnTheLastLineOfAGuideOrAnAlert) {
    // Every Chinese text of the catalogue as the phone's and the pad's guide
    // line and the alert's message draw it. Chinese breaks between any two
    // characters: the last of several lines holds more than one besides its
    // closing marks, and no line begins with a closing mark.
    const Language& chinese = kLanguages[2];
    QHash<QString, QString> texts;
    ASSERT_NO_FATAL_FAILURE(readCatalogue("languageOptionZh", texts));
    speak(chinese);
    // Texts whose lines a person looks at in the pictures, on the card
    // reading scene's error line and in the alert.
    const char* pictured[] = {"Zorv_error_a3", "connection_error", "result_code_C01",
                              "Zorv_SDK_Error_ReaderWithoutCode"};
    for (const char* key : pictured)
        ASSERT_TRUE(texts.contains(QString::fromLatin1(key))) << key;
    // Words a line must not break inside: those the issue saw broken, and
    // the ones the catalogue uses most.
    const QStringList words{
        QStringLiteral("顾客"),   QStringLiteral("检查"), QStringLiteral("网络"),
        QStringLiteral("非接触"), QStringLiteral("支付"), QStringLiteral("限额"),
        QStringLiteral("读卡器"), QStringLiteral("重新"), QStringLiteral("启动"),
        QStringLiteral("错误"),   QStringLiteral("代码"), QStringLiteral("连接"),
        QStringLiteral("确认"),   QStringLiteral("结果"), QStringLiteral("交易"),
        QStringLiteral("信用卡"), QStringLiteral("会员"), QStringLiteral("服务器"),
    };
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true})
        ASSERT_NO_FATAL_FAILURE(measureUnspaced(chinese, pad, texts, words, pictured,
                                                QStringLiteral("chinese"), misfits, measured));
    EXPECT_EQ(measured, 4 * int(texts.size()));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, TextAlignedToASideRunsOnAndEvensOutOnlyWhenCentred) {
    // Every wrapped label of every titled scene in the languages written
    // with spaces: a text aligned to a side fills each line in turn rather
    // than evening out into a narrow block; a centred one may even out.
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true}) {
        for (const Language& language : kLanguages) {
            if (!QByteArrayList{"en", "id", "vi"}.contains(language.code))
                continue;
            speak(language);
            for (const TitledScene& titled : titledScenes()) {
                ASSERT_NO_FATAL_FAILURE(showTitled(pad, titled));
                for (Label* label : top()->view()->findChildren<Label*>()) {
                    if (!label->isVisible() || !label->wordWrap() ||
                        (label->alignment() & Qt::AlignHCenter) ||
                        !label->text().contains(QLatin1Char(' ')))
                        continue;
                    ++measured;
                    const QString misfit = runningMisfit(label);
                    if (!misfit.isEmpty())
                        misfits << where(language, pad, titled.name) + label->objectName() +
                                       QStringLiteral(" ") + misfit;
                }
            }
        }
    }
    EXPECT_GT(measured, 0);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, EveryControlAPersonTapsIsAFingertipWideAndHigh) {
    // The least side a fingertip hits without aiming.
    constexpr int kLeastTarget = 44;
    std::vector<TitledScene> scenes = titledScenes();
    scenes.push_back({"service tiles", [] {
                          configure({{"001", {{"10", {}}}}, {"002", {}}, {"030", {}}, {"A01", {}}});
                          return std::make_shared<PsServiceTypeSelect>();
                      }});
    // A one-answer alert and the retry alert's two answers.
    struct Alert {
        const char* name;
        std::function<void()> show;
        qsizetype answers;
    };
    const Alert alerts[] = {
        {"alert",
         [] {
             PpAlertViewController::showAlert(std::nullopt, localizedString("Zorv_error_a3"), {},
                                              localizedString("kq_t_006"));
         },
         1},
        {"retry-alert",
         [] {
             PpAlertViewController::showConfirm(std::nullopt, localizedString("Zorv_error_a3"),
                                                localizedString("kq_t_002"), {},
                                                localizedString("kq_t_003"), {});
         },
         2},
    };
    QStringList misfits;
    int measured = 0;
    const auto measure = [&](QWidget* root, const QString& at) {
        auto* bar = root->findChild<QWidget*>(QStringLiteral("titleBar"));
        QList<QWidget*> controls = tappableControls(root);
        // A field shows more controls while a person types in it.
        for (auto* field : root->findChildren<QLineEdit*>()) {
            if (!controls.contains(field))
                continue;
            field->setFocus(Qt::MouseFocusReason);
            drainEvents();
            for (QWidget* control : tappableControls(field))
                if (!controls.contains(control))
                    controls << control;
        }
        for (QWidget* control : controls) {
            ++measured;
            const QString misfit = tapMisfit(control, root, kLeastTarget);
            if (!misfit.isEmpty())
                misfits << at + misfit;
            // A bar's button takes the bar's height, wherever its text sits.
            if (bar && bar->isAncestorOf(control) && control->height() != bar->height())
                misfits << at + QStringLiteral("%1 %2 px high in a %3 px bar")
                                    .arg(control->objectName())
                                    .arg(control->height())
                                    .arg(bar->height());
        }
    };
    for (bool pad : {false, true}) {
        for (const Language& language : kLanguages) {
            speak(language);
            for (const TitledScene& titled : scenes) {
                ASSERT_NO_FATAL_FAILURE(showTitled(pad, titled, true));
                measure(top()->view(), where(language, pad, titled.name));
                grabTop(language, pad,
                        QStringLiteral("tap-") +
                            QString::fromLatin1(titled.name).replace(' ', '-'));
            }
            for (const Alert& shown : alerts) {
                shown.show();
                ASSERT_TRUE(runUntil(
                    [&] { return alert() && alert()->buttons().size() == shown.answers; }));
                drainEvents();
                measure(alert()->view(), where(language, pad, shown.name));
                grabTop(language, pad, QStringLiteral("tap-") + QLatin1String(shown.name));
                PpAlertViewController::dismissAlert();
                ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
            }
        }
    }
    EXPECT_GT(measured, 0);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, NoWordIsLeftAloneOnTheLastLineOfAGuideOrAFailureTitle) {
    // The card-reading scene's guide lines, and the failure scene's title
    // line of every kind of payment, as a person sees them in each language:
    // in those written with spaces, the last of several lines holds more than
    // one word.
    const char* guides[] = {"Text_008_3", "Text_008_5", "Text_008_6", "Text_008_7"};
    const struct {
        const char* name;
        PaymentMethod method;
        bool incomplete;
    } failures[] = {
        {"card", PaymentMethod::credit(), false},
        {"card-unknown", PaymentMethod::credit(), true},
        {"ANA", PaymentMethod::anaMileage(), false},
        {"United", PaymentMethod::unitedMileage(), false},
        {"other-airline", PaymentMethod::otherMileage(), false},
    };
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true}) {
        for (const Language& language : kLanguages) {
            speak(language);
            const bool spaced = QByteArrayList{"en", "id", "vi"}.contains(language.code);
            const auto measure = [&](QLabel* shown, const QString& what) {
                auto* label = dynamic_cast<Label*>(shown);
                ASSERT_NE(label, nullptr) << what.toStdString();
                ASSERT_GT(label->textRoom().width(), 0) << what.toStdString();
                grabTop(language, pad, what);
                if (!spaced)
                    return;
                ++measured;
                const QString misfit = loneWordMisfit(label);
                if (!misfit.isEmpty())
                    misfits << where(language, pad, what.toLatin1().constData()) + misfit;
            };
            session().reset(false);
            showOn(pad, [] { return std::make_shared<PsCardRead>(); });
            auto* guide = top()->view()->findChild<QLabel*>(QStringLiteral("cardReadLabel"));
            for (const char* key : guides) {
                ASSERT_NE(guide, nullptr);
                guide->setText(localizedString(key));
                drainEvents();
                ASSERT_NO_FATAL_FAILURE(measure(guide, QStringLiteral("guide-") + key));
            }
            for (const auto& failure : failures) {
                session().reset(false);
                session().sdkPaymentParameters.showPaymentResultView = true;
                session().paymentMethod = failure.method;
                session().isTransactionIncompleteError = failure.incomplete;
                showOn(pad, [] { return std::make_shared<PsPaymentFailure>(); });
                ASSERT_NO_FATAL_FAILURE(measure(
                    top()->view()->findChild<QLabel*>(QStringLiteral("labelFailureMessage1")),
                    QStringLiteral("failure-") + failure.name));
            }
        }
    }
    EXPECT_EQ(measured, 2 * 3 * int(std::size(guides) + std::size(failures)));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QLatin1Char('\n')).toStdString();
}

// The bonus-month list and the chip-application list, on the phone and the
// pad in every language, show whole rows only, and dragged up by a finger
// they bring their last row (December, the last application) into view
// whole, at rest on whole rows.
TEST_F(LooksTest, ALongListShowsWholeRowsAndADragBringsItsLastRowIntoView) {
    struct List {
        const char* name;
        TitledScene scene;
        const char* table;
        // The last row's text in the language spoken.
        std::function<QString()> last;
    };
    const List lists[] = {
        {"bonus-month",
         {"bonus month",
          [] {
              session().paymentPlan = PaymentPlan::MonthWithBonus;
              auto scene = std::make_shared<PsPaymentTimesSelect>();
              scene->selectMonthOrTimes = true;
              return scene;
          }},
         "tableForSelector",
         [] {
             return localizedString("Text_017_12");
         }},
        {"chip-application",
         {"chip application list",
          [] {
              auto scene = std::make_shared<PsEmvAppliSelect>();
              for (int app = 1; app <= 12; ++app)
                  scene->appliList << QStringLiteral("VISA CREDIT %1").arg(app);
              return scene;
          }},
         "appliListTable",
         [] {
             return QStringLiteral("VISA CREDIT 12");
         }},
    };
    QStringList misfits;
    const auto halfShown = [&](TableView* table, const QString& at) {
        const QRect view = table->viewport()->rect();
        for (int row = 0; row < table->numberOfRows(); ++row) {
            QWidget* cell = table->cellForRow(row);
            const QRect shown(cell->mapTo(table->viewport(), QPoint(0, 0)), cell->size());
            if (view.intersects(shown) && !view.contains(shown))
                misfits << at + QStringLiteral("row %1 half under the fold").arg(row);
        }
    };
    for (bool pad : {false, true}) {
        for (const Language& language : kLanguages) {
            speak(language);
            for (const List& list : lists) {
                ASSERT_NO_FATAL_FAILURE(showTitled(pad, list.scene));
                const QString at = where(language, pad, list.name);
                auto* table = top()->view()->findChild<TableView*>(list.table);
                ASSERT_NE(table, nullptr) << list.name;
                halfShown(table, at + QStringLiteral("at first: "));
                grabTop(language, pad, QStringLiteral("list-%1-before").arg(list.name));
                const int fold = table->viewport()->height();
                ASSERT_TRUE(test::ListDrag::drag(table, test::ListDrag::Pointer::Finger,
                                                 QPoint(table->width() / 2, fold / 2),
                                                 QPoint(table->width() / 2, -fold)));
                drainEvents();
                halfShown(table, at + QStringLiteral("after a drag: "));
                QWidget* last = table->cellForRow(table->numberOfRows() - 1);
                const QRect shown(last->mapTo(table->viewport(), QPoint(0, 0)), last->size());
                if (!table->viewport()->rect().contains(shown))
                    misfits << at + QStringLiteral("the last row is not in view after a drag");
                QStringList texts;
                for (const QLabel* label : last->findChildren<QLabel*>())
                    texts << label->text();
                if (!texts.contains(list.last()))
                    misfits << at + QStringLiteral("the last row reads ") + texts.join('|');
                grabTop(language, pad, QStringLiteral("list-%1-after").arg(list.name));
            }
        }
    }
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, NoTextsInkTouchesTheTopOrBottomRowOfItsLabel) {
    // Every text of the catalogue in every language, as the card-reading
    // scene's guide line and the alert's message draw it on the phone and
    // the pad: the marks above Vietnamese letters and the descenders below
    // the line stay inside the label, whole.
    const char* folders[] = {"languageOptionJa", "languageOptionEn", "languageOptionZh",
                             "languageOptionId", "languageOptionVi"};
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true}) {
        for (size_t i = 0; i < std::size(kLanguages); ++i) {
            const Language& language = kLanguages[i];
            QHash<QString, QString> texts;
            ASSERT_NO_FATAL_FAILURE(readCatalogue(folders[i], texts));
            speak(language);
            const auto measureEach = [&](Label* label, const char* place) {
                ASSERT_NE(label, nullptr) << place;
                ASSERT_GT(label->width(), 0) << place;
                const QString own = label->text();
                for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                    ++measured;
                    const QString misfit = edgeInkMisfit(label, it.value());
                    if (!misfit.isEmpty())
                        misfits << where(language, pad, place) + it.key() + QStringLiteral(": ") +
                                       misfit;
                }
                label->setText(own);
            };
            session().reset(false);
            showOn(pad, [] { return std::make_shared<PsCardRead>(); });
            measureEach(dynamic_cast<Label*>(
                            top()->view()->findChild<QLabel*>(QStringLiteral("cardReadLabel"))),
                        "guide");
            PpAlertViewController::showAlert(std::nullopt, localizedString("result_code_206"), {},
                                             localizedString("kq_t_006"));
            ASSERT_TRUE(runUntil([this] { return alert() && alert()->messageLabel(); }));
            drainEvents();
            grabTop(language, pad, QStringLiteral("ink-alert"));
            measureEach(dynamic_cast<Label*>(alert()->messageLabel()), "alert");
            PpAlertViewController::dismissAlert();
            ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        }
    }
    EXPECT_GT(measured, 0);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, EveryWrappedTextPaintsTheLinesItsLabelChose) {
    // Every text of the catalogue in every language, a code in place of each
    // %@ as the app fills it, as the card-reading scene's guide line and
    // error line and the alert's message paint it on the phone and the pad:
    // the lines painted are the lines the label chose, none wrapped again.
    const char* folders[] = {"languageOptionJa", "languageOptionEn", "languageOptionZh",
                             "languageOptionId", "languageOptionVi"};
    QStringList misfits;
    int measured = 0;
    for (bool pad : {false, true}) {
        for (size_t i = 0; i < std::size(kLanguages); ++i) {
            const Language& language = kLanguages[i];
            QHash<QString, QString> texts;
            ASSERT_NO_FATAL_FAILURE(readCatalogue(folders[i], texts));
            speak(language);
            const auto measureEach = [&](QLabel* shown, const char* place) {
                auto* label = qobject_cast<Label*>(shown);
                ASSERT_NE(label, nullptr) << place;
                ASSERT_GT(label->width(), 0) << place;
                const QString own = label->text();
                for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                    ++measured;
                    QString text = it.value();
                    text.replace(QStringLiteral("%@"), QStringLiteral("1201"));
                    const QString misfit = paintedMisfit(label, text);
                    if (!misfit.isEmpty())
                        misfits << where(language, pad, place) + it.key() + QStringLiteral(": ") +
                                       misfit;
                }
                label->setText(own);
            };
            session().reset(false);
            showOn(pad, [] { return std::make_shared<PsCardRead>(); });
            measureEach(top()->view()->findChild<QLabel*>(QStringLiteral("cardReadLabel")),
                        "guide");
            measureEach(top()->view()->findChild<QLabel*>(QStringLiteral("errorMessageLabel")),
                        "error line");
            PpAlertViewController::showAlert(
                std::nullopt,
                localizedString("URL_IPOS_Error_5113").replace(QStringLiteral("%@"), "1201"), {},
                localizedString("kq_t_006"));
            ASSERT_TRUE(runUntil([this] { return alert() && alert()->messageLabel(); }));
            drainEvents();
            grabTop(language, pad, QStringLiteral("painted-alert"));
            measureEach(alert()->messageLabel(), "alert");
            PpAlertViewController::dismissAlert();
            ASSERT_TRUE(runUntil([] { return !PcAlertControllerManager::isShowingAlert(); }));
        }
    }
    EXPECT_GT(measured, 0);
    EXPECT_TRUE(misfits.isEmpty()) << misfits.size() << " misfits\n"
                                   << misfits.join(QLatin1Char('\n')).toStdString();
}

TEST_F(LooksTest, EveryBorderedFieldDrawsOneRoundedBorderThatFollowsTheFocus) {
    // A field is a rounded box among the rounded cards: at its corner the
    // scene shows through, along its side runs one line of its border's
    // colour (the primary colour while a person types in it), and inside
    // that line the field's own white.
    const TitledScene scenes[] = {
        {"amount entry",
         [] {
             return std::make_shared<PsPaymentEnter>();
         }},
        {"member number",
         [] {
             return forAirline<PsReadMenbersNumberManual>(Airline::ANA);
         }},
        {"accrual",
         [] {
             return forAirline<PsMileAccrualEnter>(Airline::ANA);
         }},
    };
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                   std::abs(a.blue() - b.blue()) <=
               24;
    };
    QStringList misfits;
    int measured = 0;
    speak(kLanguages[1]);
    for (bool pad : {false, true}) {
        for (const TitledScene& titled : scenes) {
            session().reset(false);
            showOn(pad, titled.make);
            for (auto* field : top()->view()->findChildren<TextField*>()) {
                if (!field->isVisible() || field->borderStyle() != TextField::BorderLine)
                    continue;
                for (bool focused : {false, true}) {
                    if (focused)
                        field->setFocus(Qt::MouseFocusReason);
                    else
                        field->clearFocus();
                    drainEvents();
                    ++measured;
                    const QRect area(field->mapTo(window.get(), QPoint()), field->size());
                    const QImage image = window->grab(area.adjusted(-1, 0, 0, 0)).toImage();
                    const int middle = image.height() / 2;
                    const QColor behind = image.pixelColor(0, middle);
                    const QColor corner = image.pixelColor(1, 0);
                    const QColor side = image.pixelColor(1, middle);
                    const QColor inside = image.pixelColor(3, middle);
                    const QColor border = focused ? Theme::primary : field->layerBorderColor();
                    QStringList problems;
                    if (!near(corner, behind))
                        problems << QStringLiteral("corner %1 over %2")
                                        .arg(corner.name(), behind.name());
                    if (!near(side, border))
                        problems
                            << QStringLiteral("side %1 for %2").arg(side.name(), border.name());
                    if (!near(inside, Theme::surface))
                        problems << QStringLiteral("inside the side %1").arg(inside.name());
                    if (!problems.isEmpty())
                        misfits << QStringLiteral("%1 %2 %3%4: %5")
                                       .arg(pad ? "pad" : "phone", titled.name, field->objectName(),
                                            focused ? " focused" : "", problems.join("; "));
                }
                grabTop(kLanguages[1], pad,
                        QStringLiteral("field-") +
                            QString::fromLatin1(titled.name).replace(' ', '-'));
            }
        }
    }
    EXPECT_EQ(measured, 2 * 2 * int(std::size(scenes)));
    EXPECT_TRUE(misfits.isEmpty()) << misfits.join(QLatin1Char('\n')).toStdString();
}
