// Message-IDs derived for the mails of a send: the same mail to the same recipient in the same
// send gives the same one, anything else another; all are valid.
#include "mail/message_id.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Derives Message-IDs from a send's token, the recipient, a repeat number and a domain, and checks
// the form of IDs in general. A token is made once per send; deriving again with the same inputs
// must give the same ID, and each derived ID must pass the validity check. Letter case in the
// address makes no difference.
TEST(MessageId, DerivedOnlyFromTheSendTheRecipientAndTheRepeat)
{
    const std::string token = brl::NewMessageIdToken();
    const std::string base = brl::DerivedMessageId(token, "user@example.jp", 0, "example.jp");
    EXPECT_TRUE(brl::IsValidMessageId(base)) << base;
    EXPECT_NE(token, brl::NewMessageIdToken());
    struct Case {
        const char* what;
        std::string token;
        const char* recipient;
        int repeat;
        bool same;
    };
    // Each row changes one input against `base`. The xuser row catches a comparison by the end of
    // the address only.
    const Case cases[] = {
        {"again", token, "user@example.jp", 0, true},
        {"the address in other case", token, "User@Example.JP", 0, true},
        {"another send", brl::NewMessageIdToken(), "user@example.jp", 0, false},
        {"another recipient", token, "user2@example.jp", 0, false},
        {"a second mail to the recipient", token, "user@example.jp", 1, false},
        {"a recipient that ends like it", token, "xuser@example.jp", 0, false},
    };
    for (const Case& c : cases) {
        const std::string id = brl::DerivedMessageId(c.token, c.recipient, c.repeat, "example.jp");
        EXPECT_EQ(id == base, c.same) << c.what;
        EXPECT_TRUE(brl::IsValidMessageId(id)) << id;
    }
}

// Both sides of the '@' must be present, and the brackets too. A domain needs no dot here, but an
// empty part between dots, a blank or a line break is refused.
TEST(MessageId, ValidOnlyInTheFormOfTheStandard)
{
    const std::pair<const char*, bool> cases[] = {
        {"<a1b2@example.jp>", true},   {"<a.b@[192.0.2.1]>", true}, {"<a@b>", true},
        {"a@example.jp", false},       {"<@example.jp>", false},    {"<a@>", false},
        {"<a b@example.jp>", false},   {"<a..b@example.jp>", false}, {"<a@example.jp", false},
        {"<a@exa\r\nmple.jp>", false}, {"<a>", false},
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(brl::IsValidMessageId(id), valid) << id;
}

} // namespace
