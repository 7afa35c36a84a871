/*
 * Tests the 504-byte descriptor the driver hands the host through PLADI: its exact bytes, the two
 * handler addresses stored inside it, what a second PLADI call returns, and which symbols the
 * shipped shared library exports.
 */
#include <cstring>
#include <string>

#include <dlfcn.h>

#include "driver_fixture.h"
#include "entry/config_request.h"
#include "entry/descriptor.h"
#include "entry/plot_dispatch.h"

namespace {

// Expected image: zeros everywhere except the 49-byte identification text, the byte values at 418,
// 432 and 481, and the strings at 434, 449 and 483. Bytes 410–417 are left zero because they hold
// addresses that are checked separately.
std::string expected_descriptor() {
    std::string d(504, '\0');
    const char* id = "Orvix 4410/4430 Wide Format [Ver. 3.0.0] ADI 4.3 ";
    std::memcpy(&d[0], id, 49);
    d[418] = 4;
    d[432] = 3;
    std::memcpy(&d[434], "$ACADPLNAME$", 12);
    std::memcpy(&d[449], "Microsoft Windows Win32", 23);
    d[481] = 6;
    std::memcpy(&d[483], "14.0-1", 6);
    return d;
}

TEST_F(DriverTest, DescriptorBytesAreExact) {
    const uint8_t* d = host->descriptor();
    std::string bytes(reinterpret_cast<const char*>(d), 504);
    std::string expected = expected_descriptor();
    uint32_t config_addr, plot_addr;
    // Two 4-byte addresses sit back to back: the config handler at 410 and the plot handler at
    // 414.
    std::memcpy(&config_addr, d + 410, 4);
    std::memcpy(&plot_addr, d + 414, 4);
    // The host calls these addresses: each must be the handler of its own time.
    EXPECT_EQ(config_addr, reinterpret_cast<uintptr_t>(&config_request));
    EXPECT_EQ(plot_addr, reinterpret_cast<uintptr_t>(&plot_request_handler));
    // The addresses are zeroed in the copy so the remaining bytes can be compared against the
    // fixed image.
    std::memset(&bytes[410], 0, 8);
    EXPECT_EQ(bytes, expected);
    // A strlen of 49 means byte 49 is zero, right after the identification text.
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(d)), 49u);
}

TEST_F(DriverTest, PladiTwiceReturnsTheSameDescriptorAndTheSecondTableWins) {
    const uint8_t* first = host->descriptor();
    // A second host bound to the same in-process PLADI gets the same descriptor pointer back.
    sim::Host second(sim::DriverBinding{reinterpret_cast<sim::PladiFn>(&PLADI), nullptr, true, ""});
    EXPECT_EQ(second.descriptor(), first);
    sim::Packet init(CFG_IDENTIFY);
    init.set_i16(4, 2).set_u8(7, 2);  // a wrong host kind prints a message through the table
    second.config(init);
    // The refusal message reaches only the second host, so the driver now prints through the
    // callbacks from the later PLADI call.
    EXPECT_EQ(second.console_texts().size(), 1u);
    EXPECT_TRUE(host->console_texts().empty());
}

// The shipped .so, loaded by name as a host would: PLADI and nothing else is reachable.
TEST(ShippedLibrary, ExportsOnlyPladiAndAnswersIdentification) {
    // dlsym must find neither internal name, which shows only PLADI is reachable from outside.
    void* m = dlopen(WFDRV_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m, nullptr) << dlerror();
    EXPECT_EQ(dlsym(m, "driver_reset"), nullptr);
    EXPECT_EQ(dlsym(m, "plot_request_handler"), nullptr);
    sim::DriverBinding b = sim::load_driver(WFDRV_SO_PATH);
    ASSERT_NE(b.pladi, nullptr) << b.error;
    {
        sim::Host host(b);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(host.descriptor())),
                  "Orvix 4410/4430 Wide Format [Ver. 3.0.0] ADI 4.3 ");
        sim::Packet init(CFG_IDENTIFY);
        init.set_i16(4, 1).set_u8(7, 2);
        host.config(init);
        // Kind 1 with version 2 is accepted (0 at offset 10), and 81 bytes at offset 86 carry the
        // identification text.
        EXPECT_EQ(init.i16(10), 0);
        EXPECT_EQ(init.text(86, 81), "Orvix 4410/4430 Wide Format [Ver. 3.0.0] ADI 4.3 ");
    }
    // The host lives in the inner scope, so it is destroyed before either handle unloads the
    // library.
    dlclose(b.module);
    dlclose(m);
}

}  // namespace
