// Keys and certificates made at test time with the openssl tool: a CA, people with an e-mail
// address (PEM key, PKCS#12 with and without password), and certificates outside their
// validity; and the openssl cms runs that check what the program made.
#pragma once

#include "tests/support/test_env.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace brl::test {

// Runs a shell command quietly; true when it exits with 0.
inline bool Sh(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of test certificates. Person files: <name>.key, <name>.pem (certificate),
// <name>.cer (DER), <name>.p12 (no password), <name>-pw.p12 (password "secret").
class SmimeCerts {
public:
    explicit SmimeCerts(std::string folder) : m_dir(std::move(folder))
    {
        ok = Sh("mkdir -p " + m_dir) &&
             Sh("openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj '/CN=Brelvane Test CA' -keyout " + m_dir +
                "/ca.key -out " + m_dir + "/ca.pem -addext basicConstraints=critical,CA:TRUE -addext "
                "keyUsage=critical,keyCertSign,cRLSign");
    }

    // A person issued by the CA, with the e-mail name in the alternative names and the subject.
    bool AddPerson(const std::string& name, const std::string& cn, const std::string& email)
    {
        const std::string base = m_dir + "/" + name;
        WriteFileBytes(base + ".ext", "subjectAltName=email:" + email +
                                          "\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                                          "extendedKeyUsage=emailProtection\n");
        return Sh("openssl req -newkey rsa:2048 -nodes -subj '/CN=" + cn + "/emailAddress=" + email + "' -keyout " +
                  base + ".key -out " + base + ".csr") &&
               Sh("openssl x509 -req -in " + base + ".csr -CA " + m_dir + "/ca.pem -CAkey " + m_dir +
                  "/ca.key -CAcreateserial -days 30 -extfile " + base + ".ext -out " + base + ".pem") &&
               Sh("openssl x509 -in " + base + ".pem -outform DER -out " + base + ".cer") &&
               Sh("openssl pkcs12 -export -in " + base + ".pem -inkey " + base + ".key -passout pass: -out " + base +
                  ".p12") &&
               Sh("openssl pkcs12 -export -in " + base + ".pem -inkey " + base + ".key -passout pass:secret -out " +
                  base + "-pw.p12");
    }

    // A self-signed certificate with key whose validity starts `fromDays` and ends `toDays`
    // days from now (negative: in the past), written as <name>.pem (certificate and key).
    bool AddDated(const std::string& name, const std::string& email, long fromDays, long toDays)
    {
        EVP_PKEY* key = EVP_RSA_gen(2048);
        X509* cert = X509_new();
        bool made = key && cert;
        if (made) {
            X509_set_version(cert, 2);
            ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
            X509_gmtime_adj(X509_getm_notBefore(cert), fromDays * 86400);
            X509_gmtime_adj(X509_getm_notAfter(cert), toDays * 86400);
            X509_NAME* subject = X509_get_subject_name(cert);
            X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()),
                                       -1, -1, 0);
            X509_NAME_add_entry_by_txt(subject, "emailAddress", MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(email.c_str()), -1, -1, 0);
            X509_set_issuer_name(cert, subject);
            X509_set_pubkey(cert, key);
            made = X509_sign(cert, key, EVP_sha256()) > 0;
        }
        if (made) {
            FILE* f = std::fopen((m_dir + "/" + name + ".pem").c_str(), "wb");
            made = f && PEM_write_X509(f, cert) && PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
            if (f)
                std::fclose(f);
        }
        X509_free(cert);
        EVP_PKEY_free(key);
        return made;
    }

    std::string Path(const std::string& file) const { return m_dir + "/" + file; }
    const std::string& Dir() const { return m_dir; }

    // openssl cms -verify of a whole S/MIME mail against the CA, optionally with the signer
    // certificate given separately; the verified content goes to `contentOut` when given.
    bool Verify(const std::string& mail, const std::string& certFile = {}, const std::string& contentOut = "/dev/null") const
    {
        WriteFileBytes(m_dir + "/verify.eml", mail);
        return Sh("openssl cms -verify -inform SMIME -in " + m_dir + "/verify.eml -CAfile " + m_dir + "/ca.pem" +
                  (certFile.empty() ? std::string() : " -certfile " + certFile) + " -out " + contentOut);
    }

    // openssl cms -decrypt of a whole S/MIME mail with a person's key; the plaintext or "".
    std::string Decrypt(const std::string& mail, const std::string& person) const
    {
        WriteFileBytes(m_dir + "/enc.eml", mail);
        std::remove((m_dir + "/plain.out").c_str());
        if (!Sh("openssl cms -decrypt -provider legacy -provider default -inform SMIME -in " + m_dir +
                "/enc.eml -recip " + Path(person + ".pem") + " -inkey " + Path(person + ".key") + " -out " + m_dir +
                "/plain.out"))
            return {};
        return ReadFileBytes(m_dir + "/plain.out");
    }

    bool ok = false;

private:
    std::string m_dir;
};

} // namespace brl::test
