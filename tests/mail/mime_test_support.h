// Test doubles of the merge hooks, a reader that parses built mails back with Python's email
// package (tests/tools/mime_parse.py), and the small text helpers the builder tests share.
#pragma once

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail/header_encoders.h"
#include "mail/merge_hooks.h"
#include "platform/codec.h"
#include "tests/mail/sent_mail.h"
#include "tests/support/test_env.h"

namespace brl::test {

inline std::string Utf8(const std::string& sjis)
{
    return Cp932ToUtf8(sjis);
}

// Python's email package gives its texts with LF line ends.
inline std::string NoCr(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

inline std::string Sha256Hex(const std::string& data)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(data), QCryptographicHash::Sha256).toHex().toStdString();
}

// A built MIME block as sent to Tanaka, with `subject` encoded for `carrier`.
inline std::string AsSentMail(const std::string& mime, const std::string& subject, int carrier)
{
    return WholeMail(mime, "sender@example.jp", "Tanaka <tanaka@example.jp>", EncodeSubjectHeader(subject, carrier));
}

// Replaces "<NAME>" by the recipient's name and "<KEY1>" by `key1`; "<BAD>" is an unresolved
// keyword (cleared ok flag). Records every call.
class FakeMerger : public IKeywordMerger {
public:
    struct Call {
        int part, mode, flag;
        std::string text;
    };
    std::string name = "Tanaka";
    std::string key1;
    unsigned jisForms = 0;   // the forms of 〜 − ‖ — ¢ £ ¬ the merged text is told to have
    std::vector<Call> calls;

    std::string MergeKeywords(int partCode, int mergeMode, int flag, const std::string& text, int& ok,
                              JisFormsEach* forms) override
    {
        calls.push_back({partCode, mergeMode, flag, text});
        std::string out = text;
        Replace(out, "<NAME>", name);
        Replace(out, "<KEY1>", key1);
        if (out.find("<BAD>") != std::string::npos)
            ok = 0;
        if (forms)
            AppendJisFormsEach(out, jisForms, *forms);
        return out;
    }

    static void Replace(std::string& s, const std::string& from, const std::string& to)
    {
        for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
    }
};

// "#IF" resolution stand-in: keeps the text up to "#IF" and drops the rest.
class FakeConditions : public IConditionEngine {
public:
    int calls = 0;
    std::string ResolveConditions(const std::string& body, int&) override
    {
        ++calls;
        std::size_t at = body.find("#IF");
        return at == std::string::npos ? body : body.substr(0, at);
    }
};

// Returns fixed signature bytes and remembers what it was asked to sign.
class FakeSigner : public IMimeSigner {
public:
    std::string content;
    std::string certName;
    bool fail = false;
    bool Sign(std::string_view text, const std::string& cert, MimeSignature& out) override
    {
        content = std::string(text);
        certName = cert;
        if (fail)
            return false;
        out.der = std::string("\x30\x82\x01\x00signature", 13);
        out.micalg = "sha-256";
        return true;
    }
};

// Runs a shell command; true when it exits with 0.
inline bool RunCommand(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

// Signs with the openssl tool and a key and certificate made for the test, as the real signer
// will: a detached DER signature over exactly the bytes given.
class OpensslSigner : public IMimeSigner {
public:
    explicit OpensslSigner(const std::string& folder) : m_folder(folder)
    {
        ready = RunCommand("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=brl-test -keyout " + folder +
                           "/key.pem -out " + folder + "/cert.pem >/dev/null 2>&1");
    }
    bool ready = false;
    bool Sign(std::string_view content, const std::string&, MimeSignature& out) override
    {
        WriteFileBytes(m_folder + "/content.bin", std::string(content));
        if (!RunCommand("openssl cms -sign -binary -md sha256 -in " + m_folder + "/content.bin -signer " + m_folder +
                        "/cert.pem -inkey " + m_folder + "/key.pem -outform DER -out " + m_folder + "/sig.der"))
            return false;
        out.der = ReadFileBytes(m_folder + "/sig.der");
        out.micalg = "sha-256";
        return !out.der.empty();
    }
    // Verifies a whole multipart/signed mail against the test certificate.
    bool Verify(const std::string& mail)
    {
        WriteFileBytes(m_folder + "/mail.eml", mail);
        return RunCommand("openssl cms -verify -inform SMIME -in " + m_folder + "/mail.eml -CAfile " + m_folder +
                          "/cert.pem -out /dev/null 2>/dev/null");
    }

private:
    std::string m_folder;
};

// Runs the Python reader over `mail` and returns its JSON; fails the test when Python fails.
inline QJsonObject ParseWithPython(const std::string& mail)
{
    char path[] = "/tmp/brl_mime_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd >= 0)
        close(fd);
    WriteFileBytes(path, mail);
    std::string cmd = std::string(kSystemPython) + " " + TestToolsDir() + "/mime_parse.py " + path;
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << "python failed on the mail";
    }
    std::remove(path);
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(out));
    EXPECT_TRUE(doc.isObject()) << out;
    return doc.object();
}

// Compares `actual` with the golden file `name` of tests/data/mime (rewritten instead when
// BRELVANE_UPDATE_GOLDEN is set) and reports the first difference only.
inline void ExpectGolden(const std::string& actual, const std::string& name)
{
    const std::string path = TestDataDir() + "/mime/" + name;
    if (std::getenv("BRELVANE_UPDATE_GOLDEN"))
        WriteFileBytes(path, actual);
    const std::string golden = ReadFileBytes(path);
    std::size_t at = 0;
    while (at < actual.size() && at < golden.size() && actual[at] == golden[at])
        ++at;
    EXPECT_TRUE(actual == golden) << name << " differs at byte " << at << ": built \""
                                  << actual.substr(at, 60) << "\" golden \"" << golden.substr(at, 60) << "\"";
}

inline std::string Str(const QJsonValue& v)
{
    return v.toString().toStdString();
}

// The decoded text of a leaf part, UTF-8.
inline std::string PartText(const QJsonObject& mail, int index)
{
    return Str(mail["parts"].toArray()[index].toObject()["text"]);
}

} // namespace brl::test
