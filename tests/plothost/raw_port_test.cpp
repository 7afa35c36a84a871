// The raw-port sender's cancel check: a delivery to a printer that stops answering ends as
// soon as its caller cancels it, in whichever phase it is, not when a time limit runs out.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "delivery/raw_port.h"

namespace {

using Clock = std::chrono::steady_clock;

// A printer on 127.0.0.1 that accepts one connection and then, as `reads` says, takes
// everything it is sent or nothing, and never closes its side until the test ends.
class SilentPrinter {
public:
    explicit SilentPrinter(bool reads) : reads_(reads) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        if (!reads) {
            int small = 4096;  // a modest job fills what the printer never reads
            setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        }
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int c = accept(listener_, nullptr, nullptr);
            char buf[65536];
            while (!done_) {
                if (reads_ && recv(c, buf, sizeof buf, MSG_DONTWAIT) > 0) continue;
                usleep(10000);
            }
            close(c);
        });
    }
    ~SilentPrinter() {
        done_ = true;
        thread_.join();
        close(listener_);
    }
    delivery::RawPort where() const { return {"127.0.0.1", port_}; }

private:
    bool reads_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

struct CancelCase {
    const char* name;
    bool printer_reads;
    delivery::Phase phase;
};

class SenderCancelTest : public testing::TestWithParam<CancelCase> {};

TEST_P(SenderCancelTest, StopsPromptlyWhenCanceled) {
    const CancelCase& c = GetParam();
    SilentPrinter printer(c.printer_reads);
    const Clock::time_point cancel_at = Clock::now() + std::chrono::milliseconds(300);
    delivery::Limits limits;  // the time limits (30 s, 900 s) are far beyond the test
    limits.canceled = [&] { return Clock::now() >= cancel_at; };
    const std::string job(8 << 20, 'x');
    const Clock::time_point start = Clock::now();
    try {
        delivery::Sender sender(printer.where(), limits, job.size());
        sender.send(job.data(), job.size());
        sender.finish();
        FAIL() << "a printer that never confirms confirmed";
    } catch (const delivery::Failure& e) {
        EXPECT_TRUE(e.canceled) << e.what();
        EXPECT_FALSE(e.unconfirmed);
        EXPECT_EQ(e.phase, c.phase) << e.what();
        EXPECT_NE(std::string(e.what()).find("canceled"), std::string::npos) << e.what();
        if (c.phase == delivery::Phase::WAITING) EXPECT_EQ(e.sent, job.size());
        else EXPECT_LT(e.sent, job.size());
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

INSTANTIATE_TEST_SUITE_P(Phases, SenderCancelTest,
                         testing::Values(CancelCase{"WhileSendingToAPrinterThatTakesNothing", false, delivery::Phase::SENDING},
                                         CancelCase{"WhileWaitingForAConfirmationThatNeverComes", true, delivery::Phase::WAITING}),
                         [](const testing::TestParamInfo<CancelCase>& i) { return std::string(i.param.name); });

// Without a cancel check nothing changes: a printer that takes the job and closes confirms it.
TEST(SenderCancelTest, ACheckThatNeverFiresLetsAConfirmedDeliveryThrough) {
    const int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    listen(l, 1);
    getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
    std::string got;
    std::thread printer([&] {
        const int c = accept(l, nullptr, nullptr);
        char buf[65536];
        for (ssize_t n; (n = recv(c, buf, sizeof buf, 0)) > 0;) got.append(buf, static_cast<size_t>(n));
        close(c);
    });
    delivery::Limits limits;
    limits.canceled = [] { return false; };
    const std::string job(3 << 20, 'j');
    delivery::Sender sender({"127.0.0.1", ntohs(a.sin_port)}, limits, job.size());
    sender.send(job.data(), job.size());
    EXPECT_NO_THROW(sender.finish());
    printer.join();
    close(l);
    EXPECT_EQ(got, job);
}

}  // namespace
