#include "core/secrets/masking.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velk::core {
namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(MaskValue, HidesAllButAFewCharacters) {
    const std::vector<TextCase> cases = {
        {"", "****"},
        {"x", "****"},
        {"12345678", "****"},
        {"123456789", "123****6789"},
        {"sk-abcdefghijklmnop", "sk-****mnop"},
        // Counted and cut by code point, never inside one.
        {"\u00f1\u00e1\u00e9\u00ed\u00f3\u00fa\u00fc\u00e7\u00e0",
         "\u00f1\u00e1\u00e9****\u00fa\u00fc\u00e7\u00e0"},
        {"\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac", "****"},
        {"\U0001F511abcdef\u00df\u00df\u00df", "\U0001F511ab****f\u00df\u00df\u00df"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(mask_value(input), expected) << input;
    }
    EXPECT_EQ(mask_value("123456789").size(), 11u);
    // Ill-formed bytes count one each and are never split further.
    EXPECT_EQ(mask_value("\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7"),
              "\xff\xfe\xfd****\xfa\xf9\xf8\xf7");
}

// However a provider's error body echoes the key, none of it shows.
TEST(MaskKnownSecret, EverySpellingOfTheKeyIsMasked) {
    const std::string key = "sk-or/v1+AbCdEf123";
    const std::string masked = mask_value(key);
    const std::pair<std::string, std::string> cases[] = {
        {"bad key " + key + ".", "bad key " + masked + "."},
        {R"({"error":"key sk-or\/v1+AbCdEf123 invalid"})",
         R"({"error":"key )" + masked + R"( invalid"})"},
        {"key=sk-or%2Fv1%2BAbCdEf123&x", "key=" + masked + "&x"},
        {"key=sk-or%2fv1%2bAbCdEf123", "key=" + masked},
        {R"("\u0073\u006B-or\u002Fv1\u002bAbCdEf123")", "\"" + masked + "\""},
        {key + key, masked + masked},
        // Near misses stay as they are.
        {"sk-or/v1+AbCdEf12", "sk-or/v1+AbCdEf12"},
        {"sk-or%2Gv1+AbCdEf123", "sk-or%2Gv1+AbCdEf123"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(mask_known_secret(text, key), shown) << text;
    }
    EXPECT_EQ(mask_known_secret("text", ""), "text");
}

TEST(ContainsSecret, FindsKeyWordsAnywhereIgnoringCase) {
    const std::vector<std::string> secret = {
        "API_KEY=abc",
        "my apikey is here",
        "X-Api-Key: 1",
        "client_secret=1",
        "Password: hunter2",
        "passwd",
        "tokenizer=bert",
        "private_key = x",
        "PRIVATE-KEY",
        "Connection_String=Server=x",
        "connectionString",
        "ssh-rsa AAAAB3Nza user@host",
        "SSH-ED25519 AAAAC3 user@host",
        "-----BEGIN RSA PRIVATE KEY-----",
        "-----BEGIN PRIVATE KEY-----",
        "-----begin openssh private key-----",
        "aws_secret_access_key=abc",
        "export AWS_SESSION_TOKEN=abc",
        "TO\u212AEN=1",  // Kelvin sign for the K
    };
    for (const auto& line : secret) {
        EXPECT_TRUE(contains_secret(line)) << line;
    }
    const std::vector<std::string> clear = {
        "",
        "Authorization: Bearer eyJhbGciOi",
        "-----BEGIN PUBLIC KEY-----",
        "-----END RSA PRIVATE KEY-----",
        "api key=1",
        "pass word",
        "tok en",
    };
    for (const auto& line : clear) {
        EXPECT_FALSE(contains_secret(line)) << line;
    }
}

TEST(MaskLine, CutsAfterTheFirstEqualsThenTheFirstColon) {
    const std::vector<TextCase> cases = {
        {"API_KEY=sk-123", "API_KEY= [REDACTED]"},
        {"Password: hunter2", "Password: [REDACTED]"},
        {"password: db=prod", "password: db= [REDACTED]"},
        {"token: a=b=c", "token: a= [REDACTED]"},
        {"tokenizer=bert-base", "tokenizer= [REDACTED]"},
        {"my secret is safe", "[REDACTED LINE]"},
        {"-----BEGIN RSA PRIVATE KEY-----", "[REDACTED LINE]"},
        {"Authorization: Bearer eyJhbGciOi", "Authorization: Bearer eyJhbGciOi"},
        {"plain line: no=thing", "plain line: no=thing"},
        {"", ""},
        {"  SECRET\u00c9 = \u00e9\u00e9", "  SECRET\u00c9 = [REDACTED]"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(mask_line(input), expected) << input;
    }
}

TEST(MaskSecrets, SplitsAtLineFeedsAndJoinsWithBareOnes) {
    const std::vector<TextCase> cases = {
        {"", ""},
        {"\n", ""},
        {"\r\n", ""},
        {"a\n\nb", "a\n\nb"},
        {"a\n\n", "a\n"},
        {"x=1\r\npassword=2\r\ny=3\r\n", "x=1\npassword= [REDACTED]\ny=3"},
        {"a\rb\n", "a\rb"},
        {"last\r", "last\r"},
        {"a\r\r\nb", "a\r\nb"},
        {"\n\ntoken", "\n\n[REDACTED LINE]"},
        {"user: bob\nPassword: hunter2\nhost: db", "user: bob\nPassword: [REDACTED]\nhost: db"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(mask_secrets(input), expected) << input;
    }
}

TEST(MaskSecrets, HidesThePrivateKeyBodyUpToItsEndLine) {
    const std::string text =
        "before\n"
        "-----BEGIN OPENSSH PRIVATE KEY-----\r\n"
        "b3BlbnNzaC1rZXktdjEAAAAABG5vbmUAAAAEbm9uZQ\n"
        "AAAAMwAAAAtzc2gtZWQyNTUxOQAAACD=\n"
        "-----END OPENSSH PRIVATE KEY-----\n"
        "after";
    const std::string expected =
        "before\n"
        "[REDACTED LINE]\n"
        "[REDACTED LINE]\n"
        "[REDACTED LINE]\n"
        "-----END OPENSSH PRIVATE KEY-----\n"
        "after";
    EXPECT_EQ(mask_secrets(text), expected);
    EXPECT_EQ(mask_secrets(expected), expected);

    // A block cut short hides everything after its begin line.
    EXPECT_EQ(mask_secrets("-----BEGIN PRIVATE KEY-----\nMIIEvQIBADANBg\nplain"),
              "[REDACTED LINE]\n[REDACTED LINE]\n[REDACTED LINE]");
    // A key written on one line (as in JSON) is masked by that line alone.
    EXPECT_EQ(mask_secrets("\"key\": \"-----BEGIN PRIVATE KEY-----\\nMII\\n-----END PRIVATE "
                           "KEY-----\"\nnext"),
              "\"key\": [REDACTED]\nnext");
    // Every private-key label opens a body, though only some begin lines name a key word.
    for (const std::string label :
         {"EC PRIVATE KEY", "DSA PRIVATE KEY", "ENCRYPTED PRIVATE KEY", "PGP PRIVATE KEY BLOCK"}) {
        EXPECT_EQ(
            mask_secrets("-----BEGIN " + label + "-----\nMHcCAQEEIBq\n-----END " + label +
                         "-----\nafter"),
            "-----BEGIN " + label + "-----\n[REDACTED LINE]\n-----END " + label + "-----\nafter")
            << label;
    }
    // Naming a key word in prose is not an armour line: the lines after it stay readable.
    EXPECT_EQ(mask_secrets("expected BEGIN PRIVATE KEY in key.pem\nretrying\ndone"),
              "[REDACTED LINE]\nretrying\ndone");
    // Public keys have no body to hide.
    EXPECT_EQ(mask_secrets("-----BEGIN PUBLIC KEY-----\nMIIBIjANBg\n-----END PUBLIC KEY-----"),
              "-----BEGIN PUBLIC KEY-----\nMIIBIjANBg\n-----END PUBLIC KEY-----");
}

TEST(MaskSecrets, MasksMegabyteLinesWhole) {
    std::string text(4 * 1024 * 1024, 'a');
    text += "password";
    text += std::string(1024 * 1024, ':');
    EXPECT_EQ(mask_secrets(text), std::string(4 * 1024 * 1024, 'a') + "password: [REDACTED]");
}

}  // namespace
}  // namespace velk::core
