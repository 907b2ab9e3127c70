/*
 * Covers the way from a camera picture to decoded codes. The decoder tests draw codes into still
 * pictures and call decode directly, checking the window, the enabled types and pictures that once
 * upset the library. The session tests feed pictures through a still source, device, input and
 * session to a metadata output, which reports back to the fixture on the main thread. The
 * remaining tests cover the preview, camera discovery and permission requests. Camera lists and
 * permission state are shared by the process, so tests that change them set them back at the end.
 */
#include "platform/capture/BarcodeDecoder.h"
#include "platform/capture/CameraAuthorization.h"
#include "platform/capture/CaptureSession.h"
#include "platform/capture/FrameSource.h"
#include "platform/capture/MetadataOutput.h"
#include "platform/capture/VideoPreviewLayer.h"
#include "sim/camera/CodePictures.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QThread>
#include <ZXing/ZXVersion.h>
#include <cstring>
#include <gtest/gtest.h>

namespace zorv {
namespace {

using T = MetadataObjectType;
using sim::PlacedCode;

const QSize k720p(1280, 720);
// The scanning scenes' window: x 0.1, y 0.2, width 0.8, height 0.6.
const QRectF kSensorWindow(0.2, 0.1, 0.6, 0.8);

// An object without text still gives an entry, so it cannot vanish unnoticed from a comparison.
QStringList texts(const QList<MetadataObject>& objects) {
    QStringList out;
    for (const auto& o : objects)
        out << o.stringValue.value_or(QStringLiteral("<none>"));
    return out;
}

// The axes are swapped between the two systems. For 1000 by 500 pixels, x is 0.1 of 1000 and y is
// 0.2 of 500, both 100; the width is 0.8 of 1000 and the height 0.6 of 500.
TEST(BarcodeDecoder, SensorWindowIsTheUprightScanWindow) {
    // (0.2, 0.1, 0.6, 0.8) in sensor terms is x 0.1..0.9, y 0.2..0.8 upright.
    EXPECT_EQ(BarcodeDecoder::windowInPicture(QSize(1000, 500), kSensorWindow),
              QRect(100, 100, 800, 300));
    EXPECT_EQ(BarcodeDecoder::windowInPicture(QSize(1000, 500), QRectF(0, 0, 1, 1)),
              QRect(0, 0, 1000, 500));
    // A window wholly outside the picture is cut down to an empty rectangle.
    EXPECT_TRUE(BarcodeDecoder::windowInPicture(QSize(1000, 500), QRectF(2, 2, 1, 1)).isEmpty());
}

TEST(BarcodeDecoder, ReadsInsideTheWindowOnly) {
    struct Case {
        const char* name;
        // Given in fractions of the upright picture, not in sensor terms. At 1280 by 720 the
        // window covers x 128 to 1152 and y 144 to 576. The left code ends near x 115, the top one
        // near y 137, and the bottom one begins near y 583, so each margin case misses it by a few
        // pixels.
        QRectF where;
        bool read;
    } cases[] = {
        {"centre", {0.4, 0.35, 0.2, 0.3}, true},
        {"left margin", {0.0, 0.35, 0.09, 0.3}, false},
        {"top margin", {0.45, 0.0, 0.1, 0.19}, false},
        {"bottom margin", {0.45, 0.81, 0.1, 0.19}, false},
    };
    for (const Case& c : cases) {
        const QImage frame = sim::pictureWithCodes(
            k720p, {PlacedCode{T::QRCode, QStringLiteral("wallet-1"), c.where}});
        const auto found = BarcodeDecoder::decode(frame, kSensorWindow, {T::QRCode});
        EXPECT_EQ(found.isEmpty(), !c.read) << c.name;
        // The whole frame finds it wherever it is.
        EXPECT_EQ(texts(BarcodeDecoder::decode(frame, QRectF(0, 0, 1, 1), {T::QRCode})),
                  QStringList{QStringLiteral("wallet-1")})
            << c.name;
    }
}

TEST(BarcodeDecoder, OnlyEnabledSymbologiesAreReported) {
    // Both codes lie inside the window, so the enabled types alone decide which of them is
    // reported.
    const QImage frame = sim::pictureWithCodes(
        k720p, {PlacedCode{T::QRCode, QStringLiteral("qr-text"), {0.15, 0.3, 0.3, 0.4}},
                PlacedCode{T::EAN13Code, QStringLiteral("4901234567894"), {0.5, 0.35, 0.38, 0.3}}});
    EXPECT_EQ(texts(BarcodeDecoder::decode(frame, kSensorWindow, {T::QRCode})),
              QStringList{QStringLiteral("qr-text")});
    EXPECT_EQ(texts(BarcodeDecoder::decode(frame, kSensorWindow, {T::EAN13Code})),
              QStringList{QStringLiteral("4901234567894")});
    EXPECT_EQ(BarcodeDecoder::decode(frame, kSensorWindow, {T::QRCode, T::EAN13Code}).size(), 2);
    // An empty list enables nothing; it does not stand for all types.
    EXPECT_TRUE(BarcodeDecoder::decode(frame, kSensorWindow, {}).isEmpty());
    EXPECT_TRUE(BarcodeDecoder::decode(frame, kSensorWindow, {T::Code128Code}).isEmpty());
}

TEST(BarcodeDecoder, SharedFormatsAreToldApartByTheirCheckCharacter) {
    // "00012345678905" is a valid ITF-14; "1234567890" is a plain 2 of 5.
    // "CODE39W" ends in the mod 43 check of "CODE39"; "ABC-1" does not.
    struct Case {
        // How the picture is drawn. An ITF-14 is drawn like any 2 of 5 code, so the decoder can
        // tell them apart only by the text it reads.
        T drawn;
        const char* text;
        QList<T> enabled;
        // Empty means that nothing may be reported, because the text does not qualify for the
        // enabled type. When both types are enabled and the check fits, the stricter type wins.
        std::optional<T> reportedAs;
        // Differs from the drawn text for a mod 43 code, whose check character is taken off. The
        // values of CODE39 add up to 75, and 75 mod 43 is 32, which is W. With plain Code 39
        // alone, the W stays as data.
        const char* reportedText;
    } cases[] = {
        {T::ITF14Code,
         "00012345678905",
         {T::ITF14Code, T::Interleaved2of5Code},
         T::ITF14Code,
         "00012345678905"},
        {T::ITF14Code,
         "00012345678905",
         {T::Interleaved2of5Code},
         T::Interleaved2of5Code,
         "00012345678905"},
        {T::Interleaved2of5Code,
         "1234567890",
         {T::ITF14Code, T::Interleaved2of5Code},
         T::Interleaved2of5Code,
         "1234567890"},
        {T::Interleaved2of5Code, "1234567890", {T::ITF14Code}, std::nullopt, ""},
        {T::Code39Code,
         "CODE39W",
         {T::Code39Code, T::Code39Mod43Code},
         T::Code39Mod43Code,
         "CODE39"},
        {T::Code39Code, "CODE39W", {T::Code39Code}, T::Code39Code, "CODE39W"},
        {T::Code39Code, "ABC-1", {T::Code39Code, T::Code39Mod43Code}, T::Code39Code, "ABC-1"},
        {T::Code39Code, "ABC-1", {T::Code39Mod43Code}, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const QImage frame = sim::pictureWithCodes(
            k720p, {PlacedCode{c.drawn, QString::fromLatin1(c.text), {0.15, 0.35, 0.7, 0.3}}});
        const auto found = BarcodeDecoder::decode(frame, kSensorWindow, c.enabled);
        if (!c.reportedAs) {
            EXPECT_TRUE(found.isEmpty()) << c.text;
            continue;
        }
        // Has to stop the test on failure, since found[0] is read next.
        ASSERT_EQ(found.size(), 1) << c.text;
        EXPECT_EQ(found[0].type, *c.reportedAs) << c.text;
        EXPECT_EQ(found[0].stringValue, QString::fromLatin1(c.reportedText));
    }
    // The first 13 digits call for the check digit 5, so 4 is refused. The next text has 13 digits
    // instead of 14, and a lone W has no data in front of its check character.
    EXPECT_FALSE(BarcodeDecoder::isItf14(QStringLiteral("00012345678904")));
    EXPECT_FALSE(BarcodeDecoder::isItf14(QStringLiteral("0001234567890")));
    EXPECT_FALSE(BarcodeDecoder::hasMod43CheckCharacter(QStringLiteral("W")));
}

TEST(BarcodeDecoder, EverySymbologyIsReadWhereTheDecoderIsSafeForIt) {
    // Decoders up to 1.4.0 read past a buffer on some PDF417 pictures.
    constexpr bool pdf417Safe =
        ZXING_VERSION_MAJOR > 1 || (ZXING_VERSION_MAJOR == 1 && ZXING_VERSION_MINOR > 4) ||
        (ZXING_VERSION_MAJOR == 1 && ZXING_VERSION_MINOR == 4 && ZXING_VERSION_PATCH > 0);
    struct Case {
        T type;
        const char* text;
        // Varies for PDF417 only, by the library version compiled against: false for 1.4.0, true
        // for 1.4.1 and for 1.5.0.
        bool read;
    } cases[] = {
        {T::UPCECode, "01234565", true},
        {T::Code39Code, "ABC-1", true},
        {T::Code39Mod43Code, "CODE39W", true},
        {T::EAN13Code, "4901234567894", true},
        {T::EAN8Code, "96385074", true},
        {T::Code93Code, "CODE93", true},
        {T::Code128Code, "code-128", true},
        {T::PDF417Code, "pdf417-text", pdf417Safe},
        {T::QRCode, "qr-text", true},
        {T::AztecCode, "aztec-text", true},
        {T::Interleaved2of5Code, "1234567890", true},
        {T::ITF14Code, "00012345678905", true},
        {T::DataMatrixCode, "datamatrix-text", true},
    };
    for (const Case& c : cases) {
        const QString name = QString::number(int(c.type));
        // reads has to agree with what decode does below, so that a type reported as unreadable
        // also yields nothing when it is the only one enabled.
        EXPECT_EQ(BarcodeDecoder::reads(c.type), c.read) << name.toStdString();
        const QImage frame = sim::pictureWithCodes(
            k720p, {PlacedCode{c.type, QString::fromLatin1(c.text), {0.2, 0.3, 0.6, 0.4}}});
        const auto found = BarcodeDecoder::decode(frame, kSensorWindow, {c.type});
        EXPECT_EQ(found.size(), c.read ? 1 : 0) << name.toStdString();
    }
    // Beside a code it reads, an unsafe symbology takes nothing from it.
    const QImage both = sim::pictureWithCodes(
        k720p, {PlacedCode{T::PDF417Code, QStringLiteral("pdf417-text"), {0.1, 0.3, 0.4, 0.4}},
                PlacedCode{T::QRCode, QStringLiteral("qr-text"), {0.55, 0.3, 0.3, 0.4}}});
    const auto found = BarcodeDecoder::decode(both, kSensorWindow, {T::PDF417Code, T::QRCode});
    EXPECT_EQ(found.size(), pdf417Safe ? 2 : 1);
    // Checks for the text anywhere in the list, since with two results the order is left open.
    EXPECT_TRUE(texts(found).contains(QStringLiteral("qr-text")));
}

TEST(BarcodeDecoder, ALinearCodeSeenOnSeveralLinesIsReadOnceAndEndsNothing) {
    // The same EAN-8 symbol at three places on four scan lines: merging its
    // reads made the decoder library abort the process.
    const char* rows[] = {
        ".....................#.#...#.##.#.####.####.#.##.###.#.#.#..###.###..#.#...#..#.###..#.#.."
        "..................................................",
        ".....................#.#...#.##.#.####.####.#.##.###.#.#.#..###.###..#.#...#..#.###..#.#.."
        ".........................#..###.###..#.#...#..#.##",
        "#..#.#.............................................................#.#...#.##.#.####.####."
        "#.##.###.#.#.#..###.###..#.#...#..#.###..#.#......",
        "......................................................#.#...#.##.#.####.####.#.##.###.#.#."
        "#..###.###..#.#...#..#.###..#.#...................",
    };
    // One character is one pixel, with # as black. The width comes from the first row and the
    // others are indexed up to it, so no row may be shorter.
    QImage frame(int(std::strlen(rows[0])), int(std::size(rows)), QImage::Format_Grayscale8);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            frame.scanLine(y)[x] = rows[y][x] == '#' ? 0 : 255;
    const auto found = BarcodeDecoder::decode(frame, QRectF(0, 0, 1, 1), {T::EAN8Code, T::QRCode});
    // The reads on all four lines have to collapse into one result.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].type, T::EAN8Code);
}

TEST(BarcodeDecoder, APictureTheDecoderLibraryThrowsOnReadsAsNoCode) {
    // A few pixels on which its Aztec detector indexed past its own table.
    const uchar pixels[4][8] = {{6, 6, 6, 6, 6, 255, 255, 0},
                                {0, 255, 255, 0, 0, 0, 0, 255},
                                {255, 0, 0, 255, 255, 0, 0, 255},
                                {0, 255, 255, 0, 255, 30, 0, 255}};
    QImage frame(8, 4, QImage::Format_Grayscale8);
    for (int y = 0; y < 4; ++y)
        std::memcpy(frame.scanLine(y), pixels[y], 8);
    // An exception from the library has to end inside decode and come out as an empty list; one
    // that escaped would fail this test.
    EXPECT_TRUE(BarcodeDecoder::decode(frame, QRectF(0, 0, 1, 1), {T::AztecCode}).isEmpty());
}

// A session fed by a still camera, with one output reporting to a recorder.
class SessionTest : public ::testing::Test, public MetadataOutputObjectsDelegate {
protected:
    // Wires the chain from source to output but does not start it, so a test can change types or
    // show a picture first. A fatal failure here keeps the test body from running.
    void SetUp() override {
        source = std::make_shared<StillFrameSource>();
        device = CaptureDevice::makeStillCamera(QStringLiteral("still"),
                                                CaptureDevicePosition::Back, source);
        input = CaptureDeviceInput::make(device, nullptr);
        ASSERT_TRUE(input);
        session.addInput(input);
        output = std::make_shared<MetadataOutput>();
        output->setMetadataObjectsDelegate(this);
        output->setMetadataObjectTypes({T::QRCode});
        session.addOutput(output);
    }
    // Checks the thread on each delivery. Because deliveries belong on the main thread, where the
    // tests also read batches, the list needs no lock.
    void captureOutputDidOutputMetadataObjects(MetadataOutput*, const QList<MetadataObject>& o,
                                               CaptureConnection*) override {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        batches.append(texts(o));
    }
    static QImage qr(const QString& text) {
        return sim::pictureWithCodes(k720p, {PlacedCode{T::QRCode, text, {0.35, 0.25, 0.3, 0.5}}});
    }

    std::shared_ptr<StillFrameSource> source;
    CaptureDevice::Ptr device;
    CaptureDeviceInput::Ptr input;
    CaptureSession session;
    std::shared_ptr<MetadataOutput> output;
    // One entry for each delivery, holding the texts found in that frame.
    QList<QStringList> batches;
};

TEST_F(SessionTest, DeliversOnTheMainThreadOneFrameAtATime) {
    // Shown before the session runs, and still expected to be delivered once it starts.
    source->show(qr(QStringLiteral("first")));
    session.startRunning();
    ASSERT_TRUE(test::runUntil([&] { return !batches.isEmpty(); }));
    EXPECT_EQ(batches.front(), QStringList{QStringLiteral("first")});
    // Frames that come while one is being read are dropped.
    batches.clear();
    // The loop never returns to the event loop. The first of the five frames is taken and the
    // other four arrive while it is in progress, which gives the 4 dropped and 1 batch expected
    // below.
    for (int i = 0; i < 5; ++i)
        source->show(qr(QStringLiteral("burst")));
    ASSERT_TRUE(test::runUntil([&] { return !batches.isEmpty(); }));
    // Gives a wrongly queued second batch the chance to arrive before counting.
    test::drainEvents();
    EXPECT_EQ(output->framesDropped(), 4);
    EXPECT_EQ(batches.size(), 1);
}

TEST_F(SessionTest, NothingIsDeliveredAfterTheRunThatGaveTheFrameEnded) {
    session.startRunning();
    test::drainEvents();
    source->show(qr(QStringLiteral("late")));
    // The frame was handed over while running, but the session stops before its result can be
    // delivered from the event loop.
    session.stopRunning();
    // Waits for the read to finish; without this, batches could be empty merely because decoding
    // was still going on.
    ASSERT_TRUE(test::runUntil([&] { return output->framesRead() >= 1; }));
    test::drainEvents();
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(SessionTest, NoEnabledTypeNeverRunsTheDecoder) {
    output->setMetadataObjectTypes({});
    // Shown once before the start and once while running, to cover both ways a frame can reach the
    // output.
    source->show(qr(QStringLiteral("ignored")));
    session.startRunning();
    test::drainEvents();
    source->show(qr(QStringLiteral("ignored")));
    test::drainEvents();
    EXPECT_EQ(output->framesRead(), 0);
    EXPECT_TRUE(batches.isEmpty());
}

TEST_F(SessionTest, PreviewKeepsItsLastPictureWhileItsConnectionIsOff) {
    VideoPreviewLayer preview(&session);
    const QImage first = qr(QStringLiteral("a"));
    source->show(first);
    session.startRunning();
    ASSERT_TRUE(test::runUntil([&] { return !preview.currentPicture().isNull(); }));
    preview.connection()->setEnabled(false);
    source->show(qr(QStringLiteral("b")));
    // Compared directly after show, as the preview takes its picture within that call and not
    // through the event loop.
    EXPECT_EQ(preview.currentPicture(), first);
    preview.connection()->setEnabled(true);
    // Shown again because the test does not count on the frame missed while the connection was
    // off.
    source->show(qr(QStringLiteral("b")));
    EXPECT_NE(preview.currentPicture(), first);
}

TEST_F(SessionTest, OneInputPerCameraAndEachOutputOnce) {
    // A fresh input for the same camera is refused, so the limit goes by device and not by input
    // object.
    EXPECT_FALSE(session.canAddInput(CaptureDeviceInput::make(device, nullptr)));
    EXPECT_FALSE(session.canAddOutput(output));
    // Adding in spite of the refusal must leave the list unchanged.
    session.addOutput(output);
    EXPECT_EQ(session.outputs().size(), 1);
    // Affects inputs made from now on: make returns null and hands the message out through error.
    device->setInputFailure(QStringLiteral("camera in use"));
    QString error;
    EXPECT_FALSE(CaptureDeviceInput::make(device, &error));
    EXPECT_EQ(error, QStringLiteral("camera in use"));
}

TEST(CaptureDevice, DiscoveryFiltersByTypeAndPosition) {
    auto source = std::make_shared<StillFrameSource>();
    auto back = CaptureDevice::makeStillCamera("b", CaptureDevicePosition::Back, source);
    auto tele = CaptureDevice::makeStillCamera("t", CaptureDevicePosition::Back, source,
                                               CaptureDeviceType::BuiltInTelephotoCamera);
    auto front = CaptureDevice::makeStillCamera("f", CaptureDevicePosition::Front, source);
    // Registered in a different order from the results below. Wide-angle cameras come first there,
    // as in the requested types, and front stays ahead of back as registered here.
    CaptureDevice::setStillCameras({tele, front, back});
    const QList<CaptureDeviceType> both{CaptureDeviceType::BuiltInWideAngleCamera,
                                        CaptureDeviceType::BuiltInTelephotoCamera};
    EXPECT_EQ(CaptureDevice::discoverDevices(both, CaptureDevicePosition::Unspecified),
              (QList<CaptureDevice::Ptr>{front, back, tele}));
    EXPECT_EQ(CaptureDevice::discoverDevices(both, CaptureDevicePosition::Back),
              (QList<CaptureDevice::Ptr>{back, tele}));
    // The list is static, so it is emptied to keep these cameras out of later tests.
    CaptureDevice::setStillCameras({});
}

TEST(CameraAuthorization, HeldAnswersComeOffTheAskingThread) {
    auto& auth = CameraAuthorization::shared();
    auth.setStatus(CaptureAuthorizationStatus::NotDetermined);
    auth.setHoldAnswers(true);
    std::optional<bool> answer;
    Qt::HANDLE answeredOn = nullptr;
    auth.requestAccess([&](bool granted) {
        answer = granted;
        answeredOn = QThread::currentThreadId();
    });
    EXPECT_EQ(auth.heldRequestCount(), 1);
    EXPECT_FALSE(answer);
    // The answer is read on the next line without any waiting, so this call has to return only
    // after the callback has run on its other thread.
    auth.answerHeldRequests(false);
    EXPECT_EQ(answer, false);
    EXPECT_NE(answeredOn, QThread::currentThreadId());
    EXPECT_EQ(auth.status(), CaptureAuthorizationStatus::Denied);
    // The object is shared by the process; later tests should find it answering at once and
    // authorized.
    auth.setHoldAnswers(false);
    auth.setStatus(CaptureAuthorizationStatus::Authorized);
}

} // namespace
} // namespace zorv
