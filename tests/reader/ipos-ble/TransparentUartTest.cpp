/*
 * Runs a CBController and its peripheral object against a simulated Bluetooth module and checks
 * what reaches the module and what comes back to the observers. ModuleRig ties the parts together:
 * connect() scans, picks the module by name, connects and waits until credits have arrived, and
 * the tests then call the peripheral directly. Callbacks arrive on other threads and are kept as
 * text lines behind a mutex, so tests poll for a line instead of expecting it at once. Where a
 * test needs exact order or time, it blocks the controller's queue with a promise or drives a
 * ManualClock by hand.
 */
#include "BleFixture.h"

#include "reader/ipos-ble/CBController.h"

#include <future>

namespace {

// What the controller and a module tell their observers, as lines.
class ModuleObserver : public CBControllerDelegate, public MyPeripheralDelegate {
public:
    // Taken so the reports written on other threads are seen to end first.
    ~ModuleObserver() override { std::lock_guard g(m); }
    // The parameter m hides the mutex member of the same name, so the line has to go through
    // add(), which takes the lock on the member.
    void didConnectPeripheral(const MyPeripheralPtr& m) override {
        add("connected " + m->advName().value_or("-"));
    }
    void didDisconnectPeripheral(const MyPeripheralPtr& m) override {
        add("disconnected " + m->advName().value_or("-"));
    }
    void didPeripheralFound(const MyPeripheralPtr& m) override {
        add("found " + m->advName().value_or("-"));
    }
    void isBluetoothCurrentlyPowerOff() override { add("power off"); }
    void isBluetoothCurrentlyPowerOn() override { add("power on"); }

    // The flag is printed as 1 or 0, followed by interval, timeout and latency. A line such as
    // "parameters 1 30 500 4" therefore means changed, 30 ms, 500 ms, latency 4.
    void didUpdateConnectionParameterStatus(MyPeripheral&, bool changed, quint16 interval,
                                            quint16 timeout, quint16 latency) override {
        add(QStringLiteral("parameters %1 %2 %3 %4")
                .arg(changed)
                .arg(interval)
                .arg(timeout)
                .arg(latency));
    }
    void didUpdateConnectionParameterAllowStatus(MyPeripheral&, bool allowed) override {
        add(QStringLiteral("allowed %1").arg(allowed));
    }
    void didChangePeripheralName(MyPeripheral&, const std::optional<ISError>& e) override {
        add("name " + (e ? e->localizedDescription() : QStringLiteral("ok")));
    }
    // The length is the one passed to the callback, not the size of the data. The two can differ,
    // as in "memory 1234 8 ab", where eight bytes are announced and one is there.
    void didReceiveMemoryAddress(MyPeripheral&, const QByteArray& address, qint16 length,
                                 const QByteArray& data) override {
        add(QStringLiteral("memory %1 %2 %3")
                .arg(QString::fromLatin1(address.toHex()))
                .arg(length)
                .arg(QString::fromLatin1(data.toHex())));
    }
    void didWriteMemoryAddress(MyPeripheral&, const std::optional<ISError>& e) override {
        add("wrote " + (e ? e->localizedDescription() : QStringLiteral("ok")));
    }
    void didReceiveTransparentData(MyPeripheral&, const QByteArray& bytes) override {
        add("data " + QString::fromLatin1(bytes.toHex()));
    }
    void didUpdateTransDataNotifyStatus(MyPeripheral&, bool on) override {
        add(QStringLiteral("notifying %1").arg(on));
    }
    // Answering true makes the peripheral track whether notifications are on, and makes a
    // disconnection wait until they are off. The last test of this group compares this with an
    // observer that does not override it.
    bool answersTransDataNotifyStatus() const override { return true; }
    void didUpdateManufactureName(MyPeripheral&, const QString& name, const BleResult&) override {
        add("manufacturer " + name);
    }
    void didUpdateSystemId(MyPeripheral&, const QByteArray& id, const BleResult&) override {
        add("system id " + QString::fromLatin1(id.toHex()));
    }

    void add(const QString& line) {
        std::lock_guard g(m);
        lines << line;
    }
    // Returns a copy made under the lock, so a test can search it while callbacks go on adding
    // lines.
    QStringList seen() {
        std::lock_guard g(m);
        return lines;
    }
    bool has(const QString& line) { return seen().contains(line); }
    int count(const QString& line) { return int(seen().count(line)); }
    std::mutex m;
    QStringList lines;
};

// A controller on its own queue, connected to one simulated module.
class ModuleRig {
public:
    // The comma expression runs useSimulatedRadio() before the Module is constructed and then
    // yields the profile. The timing is built from the given clock at a scale of 20, so a second
    // of the controller's waits lasts 20 ms here.
    explicit ModuleRig(Module::Options options = {}, Clock* clock = &Clock::system())
        : module((useSimulatedRadio(), Module::Profile::TransparentUart), named(options)),
          controller(&queue, [clock] { return IPosTiming::scaled(20, clock); }) {
        controller.setDelegate(&observer);
    }
    // The observer is detached first, and the empty sync then waits for work already queued, so
    // nothing still running there can call into members that are about to be destroyed.
    ~ModuleRig() {
        controller.setDelegate(nullptr);
        queue.sync([] {});
    }
    // Gives modules one fixed name, which connect() searches for and which lets a test put a
    // second module of the same name on the air.
    static Module::Options named(Module::Options o) {
        o.name = QStringLiteral("iPos-T1");
        return o;
    }
    // Brings the link to a state in which a test can send at once. Passing false leaves out the
    // proprietary observer, which changes how answers to parameter requests are handled.
    MyPeripheralPtr connect(bool proprietary = true) {
        controller.startScan();
        EXPECT_TRUE(test::runUntil([&] { return observer.has("found iPos-T1"); }));
        for (const MyPeripheralPtr& m : controller.devicesList())
            if (m->advName() == QStringLiteral("iPos-T1"))
                mod = m;
        controller.stopScan();
        if (proprietary)
            mod->setProprietaryDelegate(&observer);
        mod->setDeviceInfoDelegate(&observer);
        controller.connectDevice(mod);
        // The link is reported twice, the second time after the device information is known, so
        // waiting for one report would return too early.
        EXPECT_TRUE(test::runUntil([&] { return observer.count("connected iPos-T1") >= 2; }));
        // Credits come in an event of their own after the link is up. Tests that count credits or
        // commands need that event behind them, and the sync below lets the work queued with it
        // finish.
        EXPECT_TRUE(test::runUntil([&] { return mod->transmit().isCreditMode(); }));
        queue.sync([] {});
        return mod;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the controller
    // goes before the observer it reports to, the queue it runs on and the module it talks to.
    Module module;
    SerialQueue queue{"test.cbcontroller"};
    ModuleObserver observer;
    CBController controller;
    MyPeripheralPtr mod;
};

QByteArray hexOf(const char* text) {
    return QByteArray::fromHex(text);
}

} // namespace

TEST(ConnectionParameterTest, RequestsBecomeTheModulesRecordAndSettle) {
    ModuleRig rig;
    MyPeripheralPtr m = rig.connect();
    // After the leading FF the record holds four little-endian 16-bit values: shortest interval,
    // longest interval, latency and timeout. Intervals count 1.25 ms and timeouts 10 ms. For
    // 30/500/4 that gives 0008 = 10 ms, 0018 = 30 ms, 0004 and 0032 = 500 ms; in these rows the
    // shortest interval lies 20 ms below the longest. The latency sent can be lower than the one
    // asked for: with 100 and 1000, latency 2 gives 100 * 3 * 3 = 900, which fits the timeout,
    // while 3 would give 1200.
    struct Row {
        quint16 interval, timeout, latency;
        const char* bytes;
        const char* report;
    } rows[] = {
        {30, 500, 4, "FF0800180004003200", "parameters 1 30 500 4"},
        {100, 1000, 10, "FF4000500002006400", "parameters 1 100 1000 2"},
        {2000, 6000, 0, "FF3006400600005802", "parameters 1 2000 6000 0"},
        {600, 1800, 4, "FFD001E0010000B400", "parameters 1 600 1800 0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bytes);
        EXPECT_FALSE(m->setMaxConnectionInterval(r.interval, r.timeout, r.latency));
        ASSERT_TRUE(test::runUntil([&] { return !rig.module.parameterWrites().isEmpty(); }));
        EXPECT_EQ(rig.module.parameterWrites().last().toHex().toUpper(), QByteArray(r.bytes));
        // The module answers "in progress" twice before the change is in force.
        const auto second = m->setMaxConnectionInterval(r.interval, r.timeout, r.latency);
        ASSERT_TRUE(second);
        EXPECT_EQ(second->code, -1);
        EXPECT_EQ(second->localizedDescription(), "Last operation does not complete yet!");
        ASSERT_TRUE(rig.observer.has(r.report) ||
                    test::runUntil([&] { return rig.observer.has(r.report); }));
        // Status 0 means that no request is pending any more, so the next row's first request is
        // accepted.
        EXPECT_EQ(m->retrieveBackupConnectionParameter().status, 0);
    }
}

TEST(ConnectionParameterTest, RefusalsLeaveEverythingAsItWas) {
    ModuleRig rig;
    MyPeripheralPtr m = rig.connect();
    // The first, second and fourth rows lie just one outside a limit. In the fifth, 1500 is below
    // 3 * 600 = 1800; exactly three times the interval is accepted, as the 600/1800 row of the
    // test above shows. Two rows share code -4, so only the message tells them apart.
    struct Row {
        quint16 interval, timeout;
        qint64 code;
        const char* message;
    } rows[] = {
        {19, 500, -1, "Max Connection Interval must not be less than 20 ms!"},
        {2001, 6000, -2, "Max Connection Interval must be less than 2000 ms!"},
        {30, 89, -3, "Connection Timeout must not be less than 500 ms!"},
        {30, 6001, -4, "Connection Timeout must be less than 6000 ms!"},
        {600, 1500, -4,
         "Connection Timeout must greater than three times Max Connection Interval!"},
    };
    for (const Row& r : rows) {
        const auto e = m->setMaxConnectionInterval(r.interval, r.timeout, 0);
        ASSERT_TRUE(e) << r.message;
        EXPECT_EQ(e->code, r.code);
        EXPECT_EQ(e->domain, r.message);
        EXPECT_EQ(e->localizedDescription(), r.message);
    }
    // Lets anything a refused call might have queued run first; otherwise the check for no writes
    // could pass merely because it came too soon.
    rig.queue.sync([] {});
    EXPECT_TRUE(rig.module.parameterWrites().isEmpty());
    EXPECT_EQ(m->retrieveBackupConnectionParameter().status, 0);
}

TEST(ConnectionParameterTest, KeptParametersReportUnchangedAndNoObserverStaysPending) {
    // With this option the module stays at 15, 4000, 0 whatever is asked. The first answer is
    // still reported as a change, while the second brings the same values again and is reported
    // with 0.
    Module::Options keep;
    keep.keepParameters = true;
    ModuleRig rig(keep);
    MyPeripheralPtr m = rig.connect();
    ASSERT_FALSE(m->setMaxConnectionInterval(30, 500, 4));
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("parameters 1 15 4000 0"); }));
    const ConnectionParameterFormat backup = m->retrieveBackupConnectionParameter();
    // This call is accepted only because the first request has been settled by its answer; a
    // pending one would return an error here.
    ASSERT_FALSE(m->setMaxConnectionInterval(30, 500, 4));
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("parameters 0 15 4000 0"); }));
    EXPECT_EQ(m->retrieveBackupConnectionParameter(), backup);

    m->checkIsAllowUpdateConnectionParameter();
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("allowed 1"); }));
}

TEST(ConnectionParameterTest, WithoutAnObserverTheRequestStaysPending) {
    ModuleRig quiet;
    MyPeripheralPtr q = quiet.connect(false);
    ASSERT_FALSE(q->setMaxConnectionInterval(30, 500, 4));
    ASSERT_TRUE(test::runUntil([&] { return quiet.module.parameterWrites().size() == 1; }));
    // Without an observer the answer is not looked at: the request stays pending.
    const auto again = [&] {
        return q->setMaxConnectionInterval(30, 500, 4);
    };
    // Status 1 marks the request as pending. Syncing the queue inside the condition lets the
    // controller's outstanding work finish before each look at the status.
    ASSERT_TRUE(test::runUntil([&] {
        quiet.queue.sync([] {});
        return q->retrieveBackupConnectionParameter().status == 1;
    }));
    ASSERT_TRUE(again());
    EXPECT_EQ(again()->localizedDescription(), "Last operation does not complete yet!");
}

TEST(ConnectionParameterTest, ThePollStopsWhenTheModuleGoes) {
    Module::Options slow;
    // So many pending answers keep the poll from ending by itself within the test, which leaves
    // the dropped link as the thing that stops it.
    slow.parameterReadsPending = 1000000;
    ModuleRig rig(slow);
    MyPeripheralPtr m = rig.connect();
    ASSERT_FALSE(m->setMaxConnectionInterval(30, 500, 4));
    rig.module.device().drop();
    ASSERT_TRUE(test::runUntil([&] { return m->connectStaus() == 0; }));
    EXPECT_FALSE(rig.observer.seen().join(',').contains("parameters"));
}

TEST(ReliableBurstTest, CreditEventsCountCreditsWithinTheirBytes) {
    // An event is a status byte, the command 24, a two-byte MTU with the high byte first, and a
    // credit count. For 00 24 0017 05 the MTU is 23, of which 3 bytes are overhead, leaving pieces
    // of 20 bytes and 5 credits.
    ReliableBurstData t;
    EXPECT_EQ(t.transmitSize(), 20u);
    EXPECT_TRUE(t.canDisconnect());
    t.decodeReliableBurstTransmitEvent(hexOf("0124001705")); // not a success
    t.decodeReliableBurstTransmitEvent(hexOf("00240017"));   // too short
    EXPECT_FALSE(t.isCreditMode());
    t.decodeReliableBurstTransmitEvent(hexOf("0024001705"));
    EXPECT_EQ(t.transmitSize(), 20u);
    EXPECT_EQ(t.credit(), 5u);
    EXPECT_EQ(t.maxCredit(), 5u);
    t.decodeReliableBurstTransmitEvent(hexOf("0024000201")); // an MTU that carries nothing
    // The MTU of 2 is below the 3 bytes of overhead, so the old size of 20 stays, yet the event's
    // one credit is still added: 5 + 1 = 6.
    EXPECT_EQ(t.transmitSize(), 20u);
    EXPECT_EQ(t.credit(), 6u);
    t.decodeReliableBurstTransmitEvent(hexOf("00240103020000"));
    // 0x0103 is 259, less 3 is 256. The extra bytes at the end of the event do not keep it from
    // being read.
    EXPECT_EQ(t.transmitSize(), 256u);
    EXPECT_EQ(ReliableBurstData::version(), "1.0");
}

TEST(ReliableBurstTest, SendsSpendCreditsAndWaitForThemInOrder) {
    ModuleRig rig;
    MyPeripheralPtr m = rig.connect();
    ReliableBurstData& t = m->transmit();
    ASSERT_EQ(t.credit(), 5u);
    ASSERT_EQ(t.maxCredit(), 5u);
    QList<QByteArray> got;
    std::mutex gm;
    // The reader can be called on another thread, so it and the check below share a lock. It
    // refers to local variables and is therefore detached at the end of the test.
    rig.module.attachReader([&](const QByteArray& b) {
        std::lock_guard g(gm);
        got << b;
    });
    // The module now gives nothing back by itself, which makes the credit counts below exact: only
    // the events sent by hand raise them.
    rig.module.withholdCredits(true);
    EXPECT_EQ(m->sendTransparentData(QByteArray(40, 'a'), 0), 1); // two pieces of 20
    EXPECT_EQ(t.credit(), 3u);
    // A disconnection has to wait while credits are outstanding, here 3 of 5.
    EXPECT_FALSE(t.canDisconnect());
    // More than the credits left: the rest waits rather than overdrawing.
    m->sendTransparentData(
        QByteArray(20, 'b') + QByteArray(20, 'c') + QByteArray(20, 'd') + QByteArray(20, 'e'), 0);
    EXPECT_EQ(t.credit(), 0u);
    // Four pieces meet three credits: b, c and d go out, and e waits.
    EXPECT_EQ(t.waitingPieces(), 1);
    rig.module.sendAirPatchEvent(hexOf("0024001702"));
    ASSERT_TRUE(test::runUntil([&] { return t.waitingPieces() == 0; }));
    // Of the two credits granted, one is spent at once on the waiting piece and one is left.
    EXPECT_EQ(t.credit(), 1u);
    ASSERT_TRUE(test::runUntil([&] {
        std::lock_guard g(gm);
        return got.size() == 6;
    }));
    EXPECT_EQ(got.last(), QByteArray(20, 'e'));
    EXPECT_EQ(rig.module.device().refusedWrites(), 0);

    rig.module.sendAirPatchEvent(hexOf("0024001704"));
    ASSERT_TRUE(test::runUntil([&] { return t.credit() == 5u; }));
    // 1 + 4 = 5 brings the count back to its maximum, which means the module has taken in what was
    // sent.
    EXPECT_TRUE(t.canDisconnect());
    rig.module.detachReader();
}

TEST(AirPatchTest, ANameChangeEnablesVendorModeThenWritesEepromThenMemory) {
    ModuleRig rig;
    MyPeripheralPtr m = rig.connect();
    // The module object enables its vendor mode first, then EEPROM, then memory.
    const qsizetype before = rig.module.airPatchCommands().size();
    m->changePeripheralName(QStringLiteral("Reader-Name-Longer-Than-16"));
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("name ok"); }));
    // Commands sent while the link was being set up are cut off, so the list holds just those of
    // the name change.
    const QList<QByteArray> sent = rig.module.airPatchCommands().mid(before);
    const QByteArray field = "Reader-Name-Long";
    // The two writes consist of a command byte, a two-byte address, the length 0x10 and the 16
    // bytes of the name field. 0B addresses the EEPROM and 09 the memory, and the 26-character
    // name is cut to its first 16.
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], hexOf("03"));
    EXPECT_EQ(sent[1], hexOf("0B000B10") + field);
    EXPECT_EQ(sent[2], hexOf("094E0B10") + field);
    EXPECT_EQ(rig.module.eeprom(0x000B, 16), field);
    EXPECT_EQ(rig.module.memory(0x4E0B, 16), field);
    EXPECT_EQ(m->airPatchAction(), 5);
}

TEST(AirPatchTest, MemoryRecordsAndTheirAnswersAreReadWithinTheirBytes) {
    ModuleRig rig;
    MyPeripheralPtr m = rig.connect();
    m->writeMemoryValue(0x1234, 20, QByteArray("0123456789ABCDEFGHIJ"));
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("wrote ok"); }));
    // Twenty bytes were asked for, but one record carries at most 16: the length byte is 0x10 and
    // GHIJ is left out.
    EXPECT_EQ(rig.module.airPatchCommands().last(), hexOf("09123410") + "0123456789ABCDEF");
    m->readMemoryValue(0x1234, 4);
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("memory 1234 4 30313233"); }));

    // The module's own events: a short read answer and unknown commands change nothing.
    rig.module.sendAirPatchEvent(hexOf("0008"));
    rig.module.sendAirPatchEvent(hexOf("0008123408ab")); // says 8, carries 1
    rig.module.sendAirPatchEvent(hexOf("0077"));
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("memory 1234 8 ab"); }));
}

TEST(AirPatchTest, NameFieldHoldsWholeCharactersZeroPadded) {
    // The field has 16 bytes and is cut at character borders. In the fourth row 13 letters and a
    // four-byte character would need 17 bytes, so that character is dropped whole and three zeros
    // fill the field.
    struct Row {
        QString name;
        QByteArray field;
    } rows[] = {
        {"iPos", QByteArray("iPos") + QByteArray(12, 0)},
        {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNOP"},
        // Five three-byte characters fit; the sixth would be cut in half.
        {QString::fromUtf8("あいうえおか"),
         QString::fromUtf8("あいうえお").toUtf8() + QByteArray(1, 0)},
        {QString::fromUtf8("abcdefghijklm😀"), QByteArray("abcdefghijklm") + QByteArray(3, 0)},
        {"", QByteArray(16, 0)},
    };
    for (const Row& r : rows)
        EXPECT_EQ(MyPeripheral::nameField(r.name).toHex(), r.field.toHex()) << r.name.toStdString();
}

TEST(CBControllerTest, ModulesAreListedOncePerScanByName) {
    ModuleRig rig;
    // The twin has the same name but is a device of its own, so a list kept by identity would show
    // two entries.
    Module twin((useSimulatedRadio(), Module::Profile::TransparentUart), ModuleRig::named({}));
    rig.controller.startScan();
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("found iPos-T1"); }));
    // Before counting, both the controller's queue and the test's events are emptied, so a second
    // report still under way would be seen.
    rig.queue.sync([] {});
    test::drainEvents();
    EXPECT_EQ(rig.observer.count("found iPos-T1"), 1) << "the twin of the same name is not listed";
    EXPECT_EQ(rig.controller.devicesList().size(), 1);
    // The text is read in pairs, each as far as it is hexadecimal: z3 gives 00 and Fx gives 0F. A
    // lone digit yields no byte.
    EXPECT_EQ(CBController::hexStrToData("0A1bz3Fx"), hexOf("0A1B000F"));
    EXPECT_EQ(CBController::hexStrToData("A"), QByteArray());
}

TEST(CBControllerTest, AFreshScanListsNoModuleAnEarlierScanFoundBeforeItLeft) {
    ModuleRig rig;
    // The queue is held so the first scan's discovery is still waiting when
    // the module leaves and another of the same name comes.
    std::promise<void> hold;
    // The lambda waits on a shared future, which, unlike a plain one, can be copied along with the
    // lambda. Until the promise is set, nothing queued after it on this queue runs.
    rig.queue.async([held = hold.get_future().share()] { held.wait(); });
    rig.controller.startScan();
    rig.controller.stopScan();
    rig.module.device().leave();
    Module twin((useSimulatedRadio(), Module::Profile::TransparentUart), ModuleRig::named({}));
    rig.controller.startScan();
    hold.set_value();
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("found iPos-T1"); }));
    rig.queue.sync([] {});
    test::drainEvents();
    EXPECT_EQ(rig.observer.count("found iPos-T1"), 1);
    const QList<MyPeripheralPtr> listed = rig.controller.devicesList();
    ASSERT_EQ(listed.size(), 1);
    // Both modules have the same name, so only the identifier can show which of them is listed.
    EXPECT_EQ(listed[0]->peripheral()->identifier(), twin.device().identifier())
        << "the module that left is listed instead of the one on the air";
    rig.controller.stopScan();
}

TEST(CBControllerTest, DeviceInformationAfterTheDataPathReportsTheLinkAgain) {
    ModuleRig rig;
    MyPeripheralPtr m = rig.connect();
    EXPECT_EQ(rig.observer.count("connected iPos-T1"), 2);
    EXPECT_EQ(rig.controller.state(), CBController::Connected);
    m->readManufactureName();
    m->readSystemID();
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("system id 0011223344556677"); }));
    EXPECT_TRUE(rig.observer.has("manufacturer Zorv Modules"));
    m->readSpecificUUID1(); // not configured: nothing is asked
    // The data observer is set apart from the two that connect() installs; without it no "data"
    // line would be recorded.
    m->setTransDataDelegate(&rig.observer);
    m->setTransDataNotification(true);
    ASSERT_TRUE(test::runUntil([&] { return m->isNotifying(); }));
    rig.module.toPhone("hello");
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("data 68656c6c6f"); }));
}

TEST(CBControllerTest, ACustomServiceCarriesTheData) {
    Module::Options custom;
    custom.customService = true;
    ModuleRig rig(custom);
    // The UUIDs are given in the order service, read, write, and before connecting, because the
    // characteristics are looked up while the link is set up.
    rig.controller.configureTransparentServiceUUID(QStringLiteral("FFF0"), QStringLiteral("FFF1"),
                                                   QStringLiteral("FFF2"));
    MyPeripheralPtr m = rig.connect();
    ASSERT_TRUE(m->characteristic(MyPeripheral::Char::TransparentDataWrite));
    EXPECT_EQ(m->characteristic(MyPeripheral::Char::TransparentDataWrite)->uuid(),
              BleUuid::fromString("FFF2"));
    EXPECT_EQ(m->characteristic(MyPeripheral::Char::TransparentDataRead)->uuid(),
              BleUuid::fromString("FFF1"));
    m->setTransDataDelegate(&rig.observer);
    m->setTransDataNotification(true);
    ASSERT_TRUE(test::runUntil([&] { return m->isNotifying(); }));
    rig.module.toPhone("hi");
    ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("data 6869"); }));
}

TEST(MyPeripheralTest, WriteTypeFollowsWhatTheCharacteristicAllows) {
    namespace P = BleProperty;
    // The columns are what the characteristic allows, the type asked for and the type returned. 0
    // stands for a write with response and 1 for one without. A type the characteristic lacks is
    // replaced by the one it has, so asking 0 where only writes without response exist yields 1.
    struct Row {
        int properties;
        qint64 asked;
        qint64 used;
    } rows[] = {
        {P::Write | P::WriteWithoutResponse, 0, 0},
        {P::Write | P::WriteWithoutResponse, 1, 1},
        {P::Write | P::WriteWithoutResponse, 2, 2},
        {P::WriteWithoutResponse, 0, 1},
        {P::WriteWithoutResponse, 1, 1},
        {P::Write, 0, 0},
        {P::Write, 1, 0},
        {P::Write, 2, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(r.properties).arg(r.asked).toStdString());
        Module::Options o;
        o.rxProperties = r.properties;
        ModuleRig rig(o);
        MyPeripheralPtr m = rig.connect();
        EXPECT_EQ(m->sendTransparentData("frame", r.asked), r.used);
    }
    ModuleRig rig;
    // This peripheral object is never connected and has no characteristic to write to; the call
    // has to return 0 instead of failing.
    auto early = std::make_shared<MyPeripheral>(nullptr, QString("x"), &rig.queue,
                                                [] { return IPosTiming(); });
    EXPECT_EQ(early->sendTransparentData("frame", 0), 0) << "before the service was found";
}

TEST(CBControllerTest, DisconnectionWaitsForCreditsAtMostTenSeconds) {
    for (bool giveBack : {true, false}) {
        SCOPED_TRACE(giveBack);
        // Declared before the rig so that it outlives it, since the controller's timing keeps a
        // pointer to this clock.
        ManualClock clock;
        ModuleRig rig({}, &clock);
        MyPeripheralPtr m = rig.connect();
        rig.module.withholdCredits(true);
        // One piece of 20 bytes costs one credit, so a single returned credit is enough to make
        // the count full again.
        m->sendTransparentData(QByteArray(20, 'x'), 0);
        ASSERT_FALSE(m->transmit().canDisconnect());
        rig.controller.disconnectDevice(m);
        // Time may only be moved once the controller is really waiting on the clock; an earlier
        // step would pass before the wait began and not count towards it.
        ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() > 0; }));
        // Three scaled seconds go by, well short of the limit of ten, and the link must still be
        // up after them.
        for (int s = 0; s < 3; ++s) {
            clock.advanceMs(20); // a scaled second
            ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() > 0; }));
        }
        EXPECT_TRUE(rig.module.device().isConnected());
        if (giveBack)
            rig.module.sendAirPatchEvent(hexOf("0024001701"));
        // Each look moves the clock another 20 ms, so the wait comes to its end either through the
        // returned credit or at its limit.
        ASSERT_TRUE(test::runUntil([&] {
            clock.advanceMs(20);
            return !rig.module.device().isConnected();
        }));
        if (!giveBack) {
            // Ten seconds at 20 ms each make 200 ms on the manual clock, the earliest moment at
            // which the link may be cut without credits.
            EXPECT_GE(clock.nowMs(), 10 * 20) << "cancelled before the wait's limit";
        }
        ASSERT_TRUE(test::runUntil([&] { return rig.observer.has("disconnected iPos-T1"); }));
    }
}

// An observer of the data alone, as the two-mode transport is.
class DataOnlyObserver : public MyPeripheralDelegate {
public:
    void didReceiveTransparentData(MyPeripheral&, const QByteArray&) override {}
};

TEST(CBControllerTest, DisconnectionWaitsForNotificationsOnlyWhenTheObserverHearsOfThem) {
    for (bool answers : {false, true}) {
        SCOPED_TRACE(answers);
        ManualClock clock;
        ModuleRig rig({}, &clock);
        MyPeripheralPtr m = rig.connect();
        DataOnlyObserver dataOnly;
        // The two observers are of different classes, so one is cast to their common base to give
        // the conditional expression a type.
        m->setTransDataDelegate(answers ? static_cast<MyPeripheralDelegate*>(&rig.observer)
                                        : &dataOnly);
        m->setTransDataNotification(true);
        const BleCharacteristicPtr read =
            m->characteristic(MyPeripheral::Char::TransparentDataRead);
        // The characteristic itself is asked here, because the peripheral's isNotifying() stays
        // false for an observer that does not answer for notifications.
        ASSERT_TRUE(test::runUntil([&] { return read->isNotifying(); }));
        rig.queue.sync([] {});
        EXPECT_EQ(m->isNotifying(), answers);
        // Held, the queue keeps the module's report that notifications stopped.
        std::promise<void> hold;
        // If an assertion below leaves the test early, destroying the promise also ends this wait,
        // so the rig's destructor does not hang on the blocked queue.
        rig.queue.async([held = hold.get_future().share()] { held.wait(); });
        rig.controller.disconnectDevice(m);
        if (answers) {
            ASSERT_TRUE(test::runUntil([&] { return clock.waiterCount() > 0; }));
            EXPECT_TRUE(rig.module.device().isConnected()) << "cancelled while notifying";
        }
        hold.set_value();
        // The clock is moved only in the answering case. Without an answer the link has to close
        // with no time passing at all.
        ASSERT_TRUE(test::runUntil([&] {
            if (answers)
                clock.advanceMs(20);
            return !rig.module.device().isConnected();
        }));
        if (!answers) {
            EXPECT_EQ(clock.nowMs(), 0) << "waited for notifications nobody hears of";
        }
    }
}
