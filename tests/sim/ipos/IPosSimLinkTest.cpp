/*
 * Checks how the reader simulator uses a link: it attaches when built, takes bytes through the
 * sink it handed over, answers from its own thread and detaches when destroyed. RecordingLink
 * stands in for the phone's side and records these steps.
 */
#include "sim/ipos/IPosReaderSim.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace zorv;
using namespace zorv::sim;
namespace CmdId = ipos::CmdId;

namespace {
// A link that keeps what the reader sent and the threads it sent on.
class RecordingLink : public IPosSimLink {
public:
    void attachReader(Sink fromPhone) override {
        sink = std::move(fromPhone);
        ++attaches;
    }
    void detachReader() override {
        sink = nullptr;
        ++detaches;
    }
    void toPhone(const QByteArray& bytes) override {
        // Runs on the reader's thread while the test reads the same fields from its own, so both
        // sides take the mutex.
        std::lock_guard guard(mutex);
        sent += bytes;
        senders.push_back(std::this_thread::get_id());
    }

    Sink sink;
    int attaches = 0;
    int detaches = 0;
    std::mutex mutex;
    QByteArray sent;
    std::vector<std::thread::id> senders;
};
} // namespace

TEST(IPosSimLink, TheReaderAnswersThroughTheLinkFromItsOwnThread) {
    // Declared outside the inner block, so the link outlives the reader and the detach can be
    // checked.
    RecordingLink link;
    {
        IPosReaderSim reader(link);
        ASSERT_EQ(link.attaches, 1);
        ASSERT_TRUE(link.sink);

        // The command arrives in two pieces, with noise before it.
        const QByteArray command = IPosReaderSim::frame(CmdId::Command, 0x10, 0x00, 0, {});
        link.sink(QByteArray("\x01\x02", 2) + command.left(4));
        link.sink(command.mid(4));
        // The answer is made on another thread, so the checks have to wait for this.
        reader.sync();

        EXPECT_EQ(reader.received(), QList<QByteArray>{command});
        // The two noise bytes count as one rejected frame, not two.
        EXPECT_EQ(reader.rejectedFrames(), 1);
        // Declared after the reader, so the lock is released before the reader's destructor runs.
        std::lock_guard guard(link.mutex);
        EXPECT_EQ(link.sent, IPosReaderSim::frame(CmdId::Final, 0x10, 0x00, 0,
                                                  IPosReaderSim::identityData({})));
        ASSERT_EQ(link.senders.size(), 1u);
        EXPECT_NE(link.senders.front(), std::this_thread::get_id());
    }
    EXPECT_EQ(link.detaches, 1) << "the reader leaves the link when it goes";
    EXPECT_FALSE(link.sink);
}
