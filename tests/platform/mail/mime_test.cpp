/*
 * Feeds hand-written message text to the mail parser and compares the decoded headers, bodies and
 * parts, then has the builder write a message and parses that text again. Expected strings are
 * UTF-8 bytes, whatever charset the input names. Broken, very deep or very long input must end
 * without an exception and with a bounded number of parts. Address lists are split and reduced to
 * bare addresses in a test of their own.
 */
#include "platform/mail/mime.h"

#include <gtest/gtest.h>

namespace {

const char* kNested =
    "From: =?UTF-8?B?QW5uIMOWeg==?= <ann@example.test>\r\n"
    "To: bob@example.test,\r\n carl@example.test\r\n"
    "Subject: =?iso-8859-1?Q?Gr=FC=DFe?= =?UTF-8?Q?_und_mehr?=\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
    "preamble\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=inner\r\n\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "first =C3=A9t=C3=A9 soft=\r\nbreak\r\n"
    "--inner\r\n"
    "Content-Type: text/plain\r\n\r\n"
    "second text\r\n"
    "--inner--\r\n"
    "--outer\r\n"
    "Content-Type: image/png; name=\"pic.png\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
    "iVBORw0K\r\nGgo=\r\n"
    "--outer\r\n"
    "Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"../evil.txt\"\r\n\r\n"
    "evil\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; "
    "filename*=UTF-8''%C3%A9t%C3%A9.zip\r\n\r\n"
    "zz\r\n"
    "--outer--\r\n";

TEST(ParseMessage, ReadsNestedPartsNamesAndEncodedWords) {
  const mail::TMailMessage m = mail::ParseMessage(kNested);
  EXPECT_EQ(m.From, "Ann \xC3\x96z <ann@example.test>");
  // The line break and blank that fold the header onto a second line come back as one blank.
  EXPECT_EQ(m.To, "bob@example.test, carl@example.test");
  // The blank between two neighbouring encoded words is dropped, so the one before "und" comes
  // from the underscore. Latin-1 FC and DF become the UTF-8 pairs C3 BC and C3 9F. The literal is
  // split because the "e" after \x9F would be read as a further hex digit.
  EXPECT_EQ(m.Subject,
            "Gr\xC3\xBC\xC3\x9F"
            "e und mehr");
  // Only leaves count, in message order: two texts from the inner multipart, then the image and
  // two attachments. The two multipart containers and the preamble add no part.
  ASSERT_EQ(m.Parts.size(), 5u);
  // An "=" at the end of a line is a soft break and joins "soft" and "break". The line break
  // before the next boundary belongs to the boundary, not to the text.
  EXPECT_EQ(m.Parts[0].Text, "first \xC3\xA9t\xC3\xA9 softbreak");
  EXPECT_FALSE(m.Parts[0].IsAttachment);
  EXPECT_EQ(m.Parts[1].Text, "second text");
  // This part has no Content-Disposition header, yet counts as an attachment and takes its name
  // from the Content-Type.
  EXPECT_TRUE(m.Parts[2].IsAttachment);
  EXPECT_EQ(m.Parts[2].FileName, "pic.png");
  EXPECT_EQ(m.Parts[2].Data, (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
  EXPECT_EQ(m.Parts[3].FileName, "../evil.txt") << "names are kept as sent; callers make them safe";
  EXPECT_EQ(m.Parts[4].FileName, "\xC3\xA9t\xC3\xA9.zip");
}

// An underscore is a blank only in the encoded words of headers; in a quoted-printable body it stays an
// underscore, and "=3D" is "=" in both.
TEST(ParseMessage, UnderscoreIsABlankInHeadersOnly) {
  const mail::TMailMessage m = mail::ParseMessage(
      "Subject: =?utf-8?Q?a_b=3D1?=\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "a_b=3D1");
  EXPECT_EQ(m.Subject, "a b=1");
  EXPECT_EQ(m.Body, "a_b=1");
  EXPECT_EQ(mail::DecodeHeaderText("=?utf-8?Q?a_b?="), "a b");
}

TEST(ParseMessage, HostileStructuresEndQuietly) {
  std::string deep;
  // Each level opens a multipart inside the one before it and none is closed, so the parser meets
  // 200 nested levels.
  for (int i = 0; i < 200; ++i)
    deep += "Content-Type: multipart/mixed; boundary=b" + std::to_string(i) + "\r\n\r\n--b" +
            std::to_string(i) + "\r\n";
  const mail::TMailMessage a = mail::ParseMessage(deep);
  EXPECT_LE(a.Parts.size(), 1u);
  std::string many = "Content-Type: multipart/mixed; boundary=x\r\n\r\n";
  for (int i = 0; i < 5000; ++i) many += "--x\r\nContent-Type: text/plain\r\n\r\nt\r\n";
  // Of the 5000 parts sent, the parser keeps the first 1000 and drops the rest without an error.
  EXPECT_EQ(mail::ParseMessage(many).Parts.size(), 1000u);
  for (const char* junk :
       {"", "\r\n", "Subject", "Content-Type: multipart/mixed; boundary=\"\r\n\r\n--",
        "Content-Transfer-Encoding: base64\r\n\r\n!!!=", "Subject: =?utf-8?B?", "Subject: =?x?Q?=4"}) {
    EXPECT_NO_THROW(mail::ParseMessage(junk)) << junk;
  }
}

TEST(BuildMessage, RoundTripsTextAndNamesAndKeepsHeadersOnOneLine) {
  mail::TMailMessage m;
  m.From = "ann@example.test";
  m.To = "bob@example.test;carl@example.test";
  // The line break must not start a second header line; it comes back as a blank inside the
  // subject.
  m.Subject = "\xC3\xA9t\xC3\xA9\nX-Injected: 1";
  m.Body = "line 1\r\n.line 2\r\n";
  mail::TMailPart p;
  p.IsAttachment = true;
  p.FileName = "r\xC3\xA9sum\xC3\xA9 \"1\".txt";
  p.Data = {'a', 'b'};
  m.Parts.push_back(p);
  const std::string text = mail::BuildMessage(m, "Tue, 15 Dec 2026 06:00:00 +0000");
  EXPECT_EQ(text.find("\nX-Injected"), std::string::npos);
  const mail::TMailMessage back = mail::ParseMessage(text);
  EXPECT_EQ(back.To, "bob@example.test, carl@example.test");
  EXPECT_EQ(back.Subject, "\xC3\xA9t\xC3\xA9 X-Injected: 1");
  EXPECT_EQ(back.DateText, "Tue, 15 Dec 2026 06:00:00 +0000");
  // One part went in and two come back, because the builder writes Body as a text part ahead of
  // the attachments.
  ASSERT_EQ(back.Parts.size(), 2u);
  EXPECT_EQ(back.Parts[0].Text, m.Body);
  EXPECT_EQ(back.Parts[1].FileName, p.FileName);
  EXPECT_EQ(back.Parts[1].Data, p.Data);
}

TEST(AddressLists, SplitOnSemicolonsAndCommasOutsideQuotes) {
  // Blanks around an address are trimmed, and the empty items left by ",," and the final ";" are
  // dropped.
  EXPECT_EQ(mail::SplitAddressList(" a@x ;b@y,, \"Doe, J\" <j@z>;"),
            (std::vector<std::string>{"a@x", "b@y", "\"Doe, J\" <j@z>"}));
  EXPECT_EQ(mail::BareAddress("\"Doe, J\" <j@z>"), "j@z");
  EXPECT_EQ(mail::BareAddress(" a@x "), "a@x");
}

}  // namespace
