/*
 * Sends single request frames to a simulated device's parameter store and checks both the replies
 * and the state they leave behind. Request builds a frame from a parameter name and hands it to
 * Handle; ErrorOf reads the error code back out of the reply, while Value, AttributesOf, Active
 * and Stored look at the store directly. Each test starts from a new store filled with the demo
 * table, but within a test the requests build on one another, so their order matters. Values
 * travel ahead of an optional two-byte index, and network settings are written to a stored set
 * that becomes active only when applied.
 */
#include "sim/device_store.h"
#include "sim/name_hash.h"
#include "sim/support/table_rows.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using simtest::Row;

class DeviceStoreTest : public ::testing::Test {
 protected:
  DeviceStoreTest() : store_(simtest::Records(simtest::DemoRows())) {}

  // Appends the index as two bytes, high byte first: Indexed({0x10, 0x7D}, 2) gives 10 7D 00 02. A
  // read passes an empty value and sends the index alone.
  static Bytes Indexed(Bytes value, int index) {
    value.push_back(static_cast<std::uint8_t>(index >> 8));
    value.push_back(static_cast<std::uint8_t>(index));
    return value;
  }
  // The default, 16, is the demo device's own address; indexed parameters can also be reached at
  // the addresses just above it.
  sim::Handling Request(bool read, const char* name, Bytes data = {}, int address = 16) {
    return store_.Handle(sim::Frame{address, read, sim::NameHash(name), std::move(data)});
  }
  // The error code of an "n.Err" reply, or -1 for a normal reply.
  static int ErrorOf(const sim::Handling& h) {
    // A missing reply also gives -1, so a test that expects silence has to check h.reply itself.
    if (!h.reply || h.reply->hash != sim::kErrorHash || h.reply->data.empty()) return -1;
    return h.reply->data[0];
  }

  sim::DeviceStore store_;
};

TEST_F(DeviceStoreTest, ReadAnswersWithTheValueAndTheIndex) {
  const sim::Handling plain = Request(true, "rEAd");
  ASSERT_TRUE(plain.reply);
  EXPECT_EQ(plain.reply->hash, sim::NameHash("rEAd"));
  // The request named no index, so the reply is the bare value with nothing after it.
  EXPECT_EQ(plain.reply->data, (Bytes{0x42, 0x28, 0, 0}));
  EXPECT_TRUE(plain.reply->read);
  EXPECT_EQ(plain.reply->address, 16);

  const sim::Handling indexed = Request(true, "Lo.L", Indexed({}, 3));
  ASSERT_TRUE(indexed.reply);
  // 0x87 is 135, and with one decimal that reads 13.5. The index that was sent follows the value.
  EXPECT_EQ(indexed.reply->data, (Bytes{0x10, 0x87, 0x00, 0x03}));  // 13.5, index 3
}

TEST_F(DeviceStoreTest, WriteStoresAndEchoesTheValue) {
  const sim::Handling h = Request(false, "Lo.L", Indexed({0x10, 0x7D}, 2));  // 12.5
  ASSERT_TRUE(h.reply);
  EXPECT_EQ(h.errorCode, -1);
  EXPECT_EQ(h.reply->data, (Bytes{0x10, 0x7D, 0x00, 0x02}));
  // Value returns the bytes without the index that the reply echoes.
  EXPECT_EQ(store_.Value("Lo.L", 2), (Bytes{0x10, 0x7D}));
  EXPECT_EQ(store_.Value("Lo.L", 3), (Bytes{0x10, 0x87}));  // the neighbour keeps its value
}

TEST_F(DeviceStoreTest, RefusalsCarryTheDeviceErrorCodeAndChangeNothing) {
  const struct {
    const char* what;
    bool read;
    const char* name;
    Bytes data;
    int code;
  } cases[] = {
      {"unknown name", true, "zzz", {}, 40},
      {"ROM parameter", false, "rEAd", {0x42, 0x28, 0, 0}, 3},
      {"one byte where an index goes", true, "Lo.L", {3}, 49},
      {"data on a read", true, "rEAd", {1}, 49},
      {"index beyond the limit", true, "Lo.L", Indexed({}, 8), 53},
      {"value beyond the range", false, "Lo.L", Indexed({0x10, 0x27, 0x11}, 0), 6},  // 1000.1
      {"wrong size", false, "Lo.L", Indexed({0x10}, 0), 49},
      {"item beyond the list", false, "LEn", {2}, 6},
      {"APLY as a read", true, "APLY", {}, 50},
      {"APLY with data", false, "APLY", {1}, 49},
      {"index-in-address at the base address", true, "Sub", Indexed({}, 3), 40},
  };
  // All cases share one store, so a refused write that did take effect would show in the check
  // after the loop. The out-of-range value there is 0x2711 = 10001, which is 1000.1 with one
  // decimal.
  for (const auto& c : cases) {
    const sim::Handling h = Request(c.read, c.name, c.data);
    EXPECT_EQ(ErrorOf(h), c.code) << c.what;
    // The code is reported twice, in the "n.Err" reply and in the handling result, and the two
    // must agree.
    EXPECT_EQ(h.errorCode, c.code) << c.what;
  }
  EXPECT_EQ(store_.Value("Lo.L", 0), (Bytes{0x10, 0x69}));  // 10.5 still
}

TEST_F(DeviceStoreTest, TheLastErrorIsKeptInNErr) {
  Request(true, "zzz");
  // ErrorOf is no help here: the answer to a read of "n.Err" carries the same hash as a refusal,
  // so the reply is examined directly.
  const sim::Handling h = Request(true, "n.Err");
  ASSERT_TRUE(h.reply);
  EXPECT_EQ(h.reply->hash, sim::kErrorHash);
  EXPECT_EQ(h.reply->data, Bytes{40});
}

TEST_F(DeviceStoreTest, AccessAttributeZeroRefusesWritesWith51) {
  ASSERT_TRUE(store_.SetAttributes("Lo.L", 4, sim::Attributes{0, 0}));
  EXPECT_EQ(ErrorOf(Request(false, "Lo.L", Indexed({0x10, 0x7D}, 4))), 51);
  EXPECT_EQ(ErrorOf(Request(true, "Lo.L", Indexed({}, 4))), -1);          // reading stays allowed
  EXPECT_EQ(ErrorOf(Request(false, "Lo.L", Indexed({0x10, 0x7D}, 5))), -1);  // period 1: own group
  // Period 4: indices 8 and 9 share the group of 8.
  ASSERT_TRUE(store_.SetAttributes("F.tim", 8, sim::Attributes{0, 0}));
  // Groups are counted in whole periods: 8 / 4 and 9 / 4 both give 2, while 7 / 4 gives 1 and so
  // belongs to the unlocked group before.
  EXPECT_EQ(ErrorOf(Request(false, "F.tim", Indexed({5}, 9))), 51);
  EXPECT_EQ(ErrorOf(Request(false, "F.tim", Indexed({5}, 7))), -1);
}

TEST_F(DeviceStoreTest, AttributeRequestsReadAndSetTheGroupOfAnIndex) {
  const std::uint16_t lo = sim::NameHash("Lo.L");
  // The parameter is named by its hash, high byte first, at the end of the data. In front of it
  // come the attribute byte, for a write, and then the optional index.
  const Bytes target{static_cast<std::uint8_t>(lo >> 8), static_cast<std::uint8_t>(lo)};
  auto attr = [&](bool read, bool master, Bytes data) {
    data.insert(data.end(), target.begin(), target.end());
    return store_.Handle(sim::Frame{16, read, sim::NameHash(master ? "M.s.t.r." : "Attr"), data});
  };
  // Read: access 1, user-owned (bit 1 set), index echoed.
  sim::Handling h = attr(true, false, {0x00, 0x06});
  ASSERT_TRUE(h.reply);
  EXPECT_EQ(h.reply->data, (Bytes{0x03, 0x00, 0x06, target[0], target[1]}));
  // The user may lock what the user owns; the maker's command may make it the maker's.
  h = attr(false, false, {0x02, 0x00, 0x06});
  EXPECT_EQ(h.reply->data[0], 0x02);
  // Bit 0 of the attribute byte is the access and bit 1 marks the user as owner. 0x02 therefore
  // becomes access 0 and owner 0, and 0x01 below becomes access 1 and owner 1, the maker.
  EXPECT_EQ(store_.AttributesOf("Lo.L", 6), (sim::Attributes{0, 0}));
  h = attr(false, true, {0x01, 0x00, 0x06});
  EXPECT_EQ(store_.AttributesOf("Lo.L", 6), (sim::Attributes{1, 1}));
  EXPECT_EQ(ErrorOf(attr(false, false, {0x03, 0x00, 0x06})), 7);  // the user cannot take it back
  // Index 0 still has 0x03 although index 6 was changed above, and the reply leaves out the index
  // because none was sent.
  EXPECT_EQ(attr(true, false, {}).reply->data, (Bytes{0x03, target[0], target[1]}));  // no index: index 0
  EXPECT_EQ(ErrorOf(attr(true, false, {0x00, 0x09})), 53);
  const std::uint16_t addr = sim::NameHash("Addr");
  // Built by hand, as the helper above is tied to the hash of "Lo.L".
  EXPECT_EQ(ErrorOf(store_.Handle(sim::Frame{16, true, sim::NameHash("Attr"),
                                             {static_cast<std::uint8_t>(addr >> 8), static_cast<std::uint8_t>(addr)}})),
            8);  // no attributes
}

TEST_F(DeviceStoreTest, NetworkSettingsTakeEffectOnlyWithApply) {
  EXPECT_EQ(ErrorOf(Request(false, "bPS", {4})), -1);   // 19200
  EXPECT_EQ(ErrorOf(Request(false, "PrtY", {1})), -1);  // even
  EXPECT_EQ(ErrorOf(Request(false, "Addr", {0x20})), -1);
  // The three writes have reached the stored set only; the active one still has the old rate.
  EXPECT_EQ(store_.Active().format.baud, 9600);
  EXPECT_EQ(store_.Stored().format.baud, 19200);
  EXPECT_EQ(store_.Stored().format.parity, sim::Parity::Even);
  EXPECT_EQ(store_.Stored().address, 0x20);

  const sim::Handling apply = Request(false, "APLY");
  ASSERT_TRUE(apply.reply);
  EXPECT_TRUE(apply.reply->data.empty());
  // Handle does not switch the settings itself for an addressed request. The flag tells the caller
  // to do so with ApplyStored once the reply is out.
  EXPECT_TRUE(apply.applyAfterReply);
  EXPECT_EQ(store_.Active().format.baud, 9600);  // the reply still goes out at the old settings
  store_.ApplyStored();
  EXPECT_EQ(store_.Active(), store_.Stored());
  EXPECT_TRUE(store_.IsAddressed(0x20));
  // The device has moved: its former address no longer reaches it.
  EXPECT_FALSE(store_.IsAddressed(16));
}

TEST_F(DeviceStoreTest, ForbiddenFrameFormatsAndAddressesAreRefusedWith71) {
  // From 8N1: 7 data bits without parity make a 9-bit frame, 8 data bits with parity and 2 stop bits 12.
  auto req = [&](const char* name, Bytes data) { return ErrorOf(Request(false, name, std::move(data))); };
  // Counting the start bit, 7N1 is 1 + 7 + 1 = 9 bits, 8E1 is 11 and 8E2 is 12. Each line relies
  // on the one before: this refusal must leave 8 data bits, or the parity write that follows would
  // be judged against another format.
  EXPECT_EQ(req("LEn", {0}), 71);         // 7N1
  EXPECT_EQ(req("PrtY", {1}), -1);        // 8E1
  EXPECT_EQ(req("Sbit", {1}), 71);        // 8E2
  // 0x012C is 300, more than the 255 that eight bits can hold. The same write passes once A.Len is
  // 1, and from then on the address blocks the way back.
  EXPECT_EQ(req("Addr", {0x01, 0x2C}), 71);  // 300 with 8-bit addresses
  EXPECT_EQ(req("A.Len", {1}), -1);
  EXPECT_EQ(req("Addr", {0x01, 0x2C}), -1);
  EXPECT_EQ(req("A.Len", {0}), 71);       // back to 8 bits while the address is 300
}

TEST_F(DeviceStoreTest, BroadcastsAreCarriedOutWithoutReply) {
  Request(false, "bPS", {7});  // 57600
  const sim::Handling h = Request(false, "APLY", {}, sim::kBroadcastAddress);
  EXPECT_FALSE(h.reply);
  // A broadcast has no reply to wait for, so the new rate is active without a call to ApplyStored.
  EXPECT_EQ(store_.Active().format.baud, 57600);
  EXPECT_FALSE(Request(false, "Lo.L", Indexed({0x10, 0x7D}, 1), sim::kBroadcastAddress).reply);
  EXPECT_EQ(store_.Value("Lo.L", 1), (Bytes{0x10, 0x7D}));
}

TEST_F(DeviceStoreTest, IndexInAddressParametersAnswerAtTheirOffset) {
  EXPECT_TRUE(store_.IsAddressed(19));
  // 19 is the own address 16 plus index 3; the data repeats that index. The same request sent to
  // 16 is refused with 40.
  const sim::Handling h = Request(true, "Sub", Indexed({}, 3), 19);
  ASSERT_TRUE(h.reply);
  EXPECT_EQ(h.reply->address, 19);
  EXPECT_EQ(h.reply->data, (Bytes{7, 0, 3}));
  // A parameter without an index has nothing to answer at an offset address.
  EXPECT_EQ(ErrorOf(Request(true, "rEAd", {}, 19)), 40);
}

TEST_F(DeviceStoreTest, AnIndexIsNamedByTheDataOrByTheAddress) {
  // Lo.L[i] holds 1i.5: 10.5 is 10 87 with one decimal, 13.5 is 10 87 + 30, and so on.
  const struct {
    const char* what;
    const char* name;
    bool read;
    int address;
    Bytes data;
    int error;      // -1: answered
    Bytes reply;    // the data of the answer
    int written;    // the index a write reached, -1 for a read or a refusal
  } cases[] = {
      {"index in the address", "Lo.L", true, 19, {}, -1, {0x10, 0x87}, -1},
      {"no data at the own address: index 0", "Lo.L", true, 16, {}, -1, {0x10, 0x69}, -1},
      {"highest index the address takes", "Lo.L", true, 23, {}, -1, {0x10, 0xAF}, -1},
      {"address and data agree", "Lo.L", true, 19, Indexed({}, 3), -1, {0x10, 0x87, 0x00, 0x03}, -1},
      {"address and data disagree", "Lo.L", true, 19, Indexed({}, 2), 40, {}, -1},
      {"index in the data at the own address", "Lo.L", true, 16, Indexed({}, 5), -1, {0x10, 0x9B, 0x00, 0x05}, -1},
      {"write by the address", "Lo.L", false, 18, {0x10, 0x7D}, -1, {0x10, 0x7D}, 2},
      {"write by the address with the index in the data", "Lo.L", false, 18, Indexed({0x10, 0x7D}, 2), -1,
       {0x10, 0x7D, 0x00, 0x02}, 2},
      {"write at the own address needs the index in the data", "Lo.L", false, 16, {0x10}, 49, {}, -1},
      {"unindexed parameter above the own address", "rEAd", true, 17, {}, 40, {}, -1},
  };
  for (const auto& c : cases) {
    // Two cases write to index 2, so each case needs a store of its own.
    sim::DeviceStore store(simtest::Records(simtest::DemoRows()));
    // Copied before the request, so that the comparison at the end is with the old bytes and not
    // with the store's current ones.
    const Bytes before = *store.Value("Lo.L", 2);
    ASSERT_TRUE(store.IsAddressed(c.address)) << c.what;
    const sim::Handling h = store.Handle(sim::Frame{c.address, c.read, sim::NameHash(c.name), c.data});
    ASSERT_TRUE(h.reply) << c.what;
    EXPECT_EQ(ErrorOf(h), c.error) << c.what;
    EXPECT_EQ(h.reply->address, c.address) << c.what;
    if (c.error < 0) {
      EXPECT_EQ(h.reply->data, c.reply) << c.what;
    }
    // Both writing cases put 12.5 at index 2. In all the others, refusals included, that entry
    // must be unchanged.
    const Bytes expected = c.written == 2 ? Bytes{0x10, 0x7D} : before;
    EXPECT_EQ(*store.Value("Lo.L", 2), expected) << c.what;
  }
  // Three bits cover offsets 0 to 7, so the addresses run from 16 to 23.
  EXPECT_FALSE(store_.IsAddressed(24)) << "three bits of index in the address";
  EXPECT_FALSE(store_.IsAddressed(15));
}

TEST_F(DeviceStoreTest, GraphNodesBeyondTheNodeCountAnswerAnIndexErrorToReadsOnly) {
  EXPECT_EQ(ErrorOf(Request(true, "absc", Indexed({}, 1))), -1);  // Node 0 holds 2
  EXPECT_EQ(ErrorOf(Request(true, "absc", Indexed({}, 2))), 53);
  // With five nodes, index 4 is the last that can be read.
  Request(false, "Node", Indexed({5}, 0));
  EXPECT_EQ(ErrorOf(Request(true, "absc", Indexed({}, 4))), -1);
  // A graph is written with its node switched off: every node takes the write.
  Request(false, "Node", Indexed({0}, 0));
  // The count limits reads, not writes: index 6 takes the value with the count at 0, yet reading
  // it back gives 53 until the count is raised to 7.
  EXPECT_EQ(ErrorOf(Request(false, "absc", Indexed({0x00, 0x07}, 6))), -1);
  EXPECT_EQ(ErrorOf(Request(true, "absc", Indexed({}, 6))), 53);
  Request(false, "Node", Indexed({7}, 0));
  const sim::Handling h = Request(true, "absc", Indexed({}, 6));
  ASSERT_TRUE(h.reply);
  // The value written while the graph was off has been kept, and is followed by the index.
  EXPECT_EQ(h.reply->data, (Bytes{0x00, 0x07, 0x00, 0x06}));
}

}  // namespace
