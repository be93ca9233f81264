// The byte layer of the exchange: pairing keys, frames split out of a stream, sealed records and the
// ways a record can be tampered with on the way.
#include "platform/lan/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lan/pairing.h"

namespace {

// The length counts only the header, so a reader has to learn the size of any data elsewhere. The
// 15 bytes of {"kind":"file"} give 00 00 00 0F, highest byte first, then the header, then the data
// as it is.
std::string Frame(const std::string& header, const std::string& data = {}) {
  std::string out;
  const auto n = static_cast<uint32_t>(header.size());
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((n >> shift) & 0xFF));
  return out + header + data;
}

lan::TSessionKey Key(uint8_t fill) {
  lan::TSessionKey k{};
  k.fill(fill);
  return k;
}

// Every record sealed from the parts, one after the other, as separate byte strings.
std::vector<std::string> SealEach(lan::TRecordSealer& sealer, const std::vector<std::string>& parts) {
  std::vector<std::string> out;
  for (const std::string& p : parts) {
    // Seal appends to its output, so each record gets a fresh string. One sealer serves them all,
    // which makes the records successive places in a single stream.
    out.emplace_back();
    sealer.Seal(p, out.back());
  }
  return out;
}

// Opens what arrives; the plain texts of the records that opened, and whether the stream failed.
struct Opened {
  std::vector<std::string> Records;
  bool Fault = false;
};
// Feeds the bytes in pieces of `step`, or in one piece when it is 0, and takes out every complete
// record before the next piece goes in. With no bytes at all the loop never runs, so a step of 0
// cannot make it spin.
Opened OpenAll(const lan::TSessionKey& key, const std::string& bytes, size_t step = 0) {
  lan::TRecordOpener opener(key);
  Opened out;
  const size_t by = step == 0 ? bytes.size() : step;
  for (size_t at = 0; at < bytes.size() && !out.Fault; at += by) {
    opener.Append(std::string_view(bytes).substr(at, by));
    for (;;) {
      std::string plain;
      const auto r = opener.Next(plain);
      if (r == lan::TRecordOpener::TResult::Record) {
        out.Records.push_back(plain);
        continue;
      }
      if (r == lan::TRecordOpener::TResult::Fault) {
        out.Fault = true;
        // A record that fails must not leak text that was never authenticated.
        EXPECT_TRUE(plain.empty());
        // A stream at fault stays so.
        EXPECT_EQ(opener.Next(plain), lan::TRecordOpener::TResult::Fault);
      }
      // Reached when more bytes are needed, where the outer loop goes on, and on a fault, where it
      // stops.
      break;
    }
  }
  return out;
}

TEST(PairingKeys, BothSidesAgreeAndEverythingTheyBindChangesThem) {
  const lan::TNonce c = lan::NewNonce(), s = lan::NewNonce();
  // Each derivation takes a noticeable fraction of a second by design: the test makes four.
  const lan::TPairingKey key = lan::DerivePairingKey("7093", c, s);
  EXPECT_EQ(key, lan::DerivePairingKey("7093", c, s));
  // Kept in a variable because the session keys below need it too, and deriving it again would
  // cost a fifth slow derivation.
  const lan::TPairingKey otherSecret = lan::DerivePairingKey("7094", c, s);
  EXPECT_NE(key, otherSecret);
  // The nonces salt the key: no guess worked out for one exchange serves another.
  EXPECT_NE(key, lan::DerivePairingKey("7093", s, c));

  const lan::TSessionKeys keys = lan::DeriveSessionKeys(key, c, s, "a", "b");
  const lan::TSessionKeys again = lan::DeriveSessionKeys(key, c, s, "a", "b");
  EXPECT_EQ(keys.ClientToServer, again.ClientToServer);
  EXPECT_EQ(keys.ServerToClient, again.ServerToClient);
  EXPECT_NE(keys.ClientToServer, keys.ServerToClient);
  // Each variant changes one input: the secret, the order of the nonces, the order of the two
  // names, and the boundary between the names. "ab" with "" joins to the same text as "a" with
  // "b", so a derivation that simply ran the names together would give equal keys here.
  for (const lan::TSessionKeys& other :
       {lan::DeriveSessionKeys(otherSecret, c, s, "a", "b"), lan::DeriveSessionKeys(key, s, c, "a", "b"),
        lan::DeriveSessionKeys(key, c, s, "b", "a"), lan::DeriveSessionKeys(key, c, s, "ab", "")}) {
    EXPECT_NE(other.ClientToServer, keys.ClientToServer);
    EXPECT_NE(other.ServerToClient, keys.ServerToClient);
  }
}

// The stream is a header with 8 bytes of data, a header without data, and half of a next length.
// Steps of 1 and 3 bytes cut through lengths, headers and data alike.
TEST(FrameReader, SplitsHeadersAndDataWhateverTheChunks) {
  const std::string stream =
      Frame("{\"kind\":\"file\"}", "abcdefgh") + Frame("{\"kind\":\"done\"}") + std::string("\0\0", 2);
  for (size_t step : {size_t{1}, size_t{3}, stream.size()}) {
    lan::TFrameReader reader;
    std::vector<std::string> items;
    for (size_t at = 0; at < stream.size(); at += step) {
      reader.Append(std::string_view(stream).substr(at, step));
      std::string out;
      // The limit of 5 applies to pieces of data: the 15-byte header is still expected whole,
      // while the 8 bytes of data need more than one piece.
      for (auto kind = reader.Next(out, 5); kind != lan::TFrameReader::TItem::None;
           kind = reader.Next(out, 5)) {
        ASSERT_NE(kind, lan::TFrameReader::TItem::Fault);
        // The reader must hear of the data before the next call to Next. Otherwise it would take
        // "abcd" for a length, 0x61626364, far over the limit, and report a fault.
        if (kind == lan::TFrameReader::TItem::Header && out == "{\"kind\":\"file\"}") reader.ExpectData(8);
        items.push_back((kind == lan::TFrameReader::TItem::Header ? "H:" : "D:") + out);
      }
    }
    // How the data is cut depends on the chunks, so the pieces are joined before they are
    // compared.
    std::string data;
    for (const std::string& i : items)
      if (i.starts_with("D:")) data += i.substr(2);
    EXPECT_EQ(items.front(), "H:{\"kind\":\"file\"}") << step;
    EXPECT_EQ(items.back(), "H:{\"kind\":\"done\"}") << step;
    EXPECT_EQ(data, "abcdefgh") << step;
    // The two bytes of the next length are left over, untouched.
    EXPECT_EQ(reader.TakeUnread(), std::string("\0\0", 2));
    EXPECT_EQ(reader.Buffered(), 0u);
  }
}

TEST(FrameReader, RefusesLengthsOutOfRangeForGood) {
  // The byte strings are given explicit sizes because they hold NULs, at which a plain literal
  // would end.
  const struct {
    std::string bytes;
    bool fault;
  } cases[] = {{std::string("\0\0\0\0", 4), true},
               {std::string("\0\0\x40\x01", 4), true},  // one byte over 16 KiB
               {std::string("\xFF\xFF\xFF\xFF", 4), true},
               {std::string("\0\0\x40\x00", 4), false},  // exactly 16 KiB: wait for it
               {std::string("\0\0", 2), false}};
  for (const auto& c : cases) {
    lan::TFrameReader reader;
    reader.Append(c.bytes);
    std::string out;
    const auto first = reader.Next(out, 100);
    EXPECT_EQ(first, c.fault ? lan::TFrameReader::TItem::Fault : lan::TFrameReader::TItem::None);
    // A good frame after a bad length must not revive the reader. Where there was no fault the new
    // bytes merely continue the unfinished item, so nothing is checked: after two zero bytes, the
    // frame's own first two zeros would complete a length of 0.
    reader.Append(Frame("{}"));
    if (c.fault) {
      EXPECT_EQ(reader.Next(out, 100), lan::TFrameReader::TItem::Fault);
    }
  }
}

TEST(Records, OpenInOrderWhateverTheChunksAndHideThePlainText) {
  lan::TRecordSealer sealer(Key(1));
  // Ten bytes over the cap, which forces a second record. The test compares the two joined, so it
  // does not fix where the cut falls.
  const std::string big(lan::kMaxRecordPlainBytes + 10, 'q');
  std::string wire;
  sealer.Seal("{\"kind\":\"offer\",\"name\":\"orders.cds\"}", wire);
  sealer.Seal(big, wire);  // longer than a record holds: two records
  sealer.Seal("", wire);   // nothing to seal, no record
  sealer.Seal("done", wire);
  EXPECT_EQ(wire.find("orders.cds"), std::string::npos);
  EXPECT_EQ(wire.find("qqqqqqqq"), std::string::npos);
  // 0 hands over everything at once; 7 is small enough to split the records over many chunks.
  for (size_t step : {size_t{0}, size_t{7}, size_t{65536}}) {
    const Opened o = OpenAll(Key(1), wire, step);
    EXPECT_FALSE(o.Fault) << step;
    ASSERT_EQ(o.Records.size(), 4u) << step;
    EXPECT_EQ(o.Records[0], "{\"kind\":\"offer\",\"name\":\"orders.cds\"}");
    EXPECT_EQ(o.Records[1] + o.Records[2], big);
    EXPECT_EQ(o.Records[3], "done");
  }
}

// In the replayed, swapped and dropped cases each record is intact in itself, so only its place in
// the stream can give it away. `opened` counts the records ahead of the first wrong one, which
// must still come out.
TEST(Records, AnyTamperingEndsTheStreamBeforeTheChangedRecord) {
  lan::TRecordSealer sealer(Key(7));
  const std::vector<std::string> r = SealEach(sealer, {"first", "second", "third"});
  // Flipping the lowest bit always changes the byte. The first four bytes of a record are its
  // length, so index 3 hits the length and index 6 the sealed data.
  auto flip = [](std::string bytes, size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
  };
  // Only the length is overwritten, with 0x7FFFFFFF. The opener has to refuse it at once, since
  // waiting for that many bytes would look like an unfinished record and not a fault.
  std::string tooLong = r[1];
  tooLong.replace(0, 4, std::string("\x7F\xFF\xFF\xFF", 4));
  const struct {
    const char* what;
    std::string bytes;
    lan::TSessionKey key;
    size_t opened;  // records opened before the fault
  } cases[] = {
      {"a changed data byte", r[0] + flip(r[1], 6) + r[2], Key(7), 1},
      {"a changed tag byte", r[0] + flip(r[1], r[1].size() - 1), Key(7), 1},
      {"a changed length", flip(r[0], 3) + r[1], Key(7), 0},
      {"a replayed record", r[0] + r[0] + r[1], Key(7), 1},
      {"two records swapped", r[0] + r[2] + r[1], Key(7), 1},
      {"a record dropped", r[0] + r[2], Key(7), 1},
      {"another key", r[0] + r[1], Key(8), 0},
      {"an empty record", std::string("\0\0\0\x10", 4) + std::string(16, 'x'), Key(7), 0},
      {"a record past the cap", tooLong, Key(7), 0},
  };
  for (const auto& c : cases) {
    const Opened o = OpenAll(c.key, c.bytes);
    EXPECT_TRUE(o.Fault) << c.what;
    EXPECT_EQ(o.Records.size(), c.opened) << c.what;
  }
  // Untouched, all three open.
  EXPECT_EQ(OpenAll(Key(7), r[0] + r[1] + r[2]).Records,
            (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
