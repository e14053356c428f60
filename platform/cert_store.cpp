// The personal certificate store over OpenSSL 3.
#include "platform/cert_store.h"

#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/paths.h"
#include "platform/sjis_literal.h"

#include <QString>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

namespace brl {

// Treats a folder of PKCS#12, PEM and DER files as a certificate store and turns certificates into
// display texts. CertStore holds the folder name alone, so listing, searching and key lookup read
// the files again on each call. Files are told apart by extension and content, and certificates
// are compared to join entries that stand for the same one. Key passwords are shared between calls
// in a map guarded by a mutex and keyed by store file path. An import picks a free name first,
// because that path is also the password's key, and writes the files last.
void X509Free::operator()(X509* cert) const
{
    X509_free(cert);
}

void PKeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

// The work sits in the initialiser of a function-local static, which the language runs once even
// when several threads arrive together; later calls return the stored result. The providers are
// not unloaded, so they stay available for the rest of the process.
bool EnsureLegacyCryptoProvider()
{
    static const bool loaded = [] {
        // Loading one provider by hand stops the default one from loading by itself.
        OSSL_PROVIDER* def = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        // A missing legacy provider leaves entries in OpenSSL's error queue, which later calls of
        // this thread could mistake for their own.
        ERR_clear_error();
        return def && legacy;
    }();
    return loaded;
}

// Raises the reference count, so the caller's pointer and the returned one are each freed on their
// own. Null gives an empty pointer.
X509Ptr ShareCertificate(X509* cert)
{
    if (cert)
        X509_up_ref(cert);
    return X509Ptr(cert);
}

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;

// The BIO reads straight from `bytes` without copying them, so the buffer must outlive it.
BioPtr MemoryBio(std::string_view bytes)
{
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())), &BIO_free);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Attribute values come in several ASN.1 string types, so they are first brought to UTF-8 and from
// there to CP932. A value that cannot be converted gives an empty text.
std::string EntryText(const X509_NAME_ENTRY* entry)
{
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
    if (n < 0)
        return {};
    std::string text = Utf8ToCp932(std::string_view(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(n)));
    // ASN1_STRING_to_UTF8 allocated this buffer, so it is released with OpenSSL's own function
    // once the text is copied.
    OPENSSL_free(utf8);
    return text;
}

std::string SimpleNameString(const X509_NAME* name)
{
    std::string out;
    if (!name)
        return out;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        // The separator depends on the text so far, not on the index: "JP", "Example", "Taro" give
        // "JP, Example, Taro", an empty first value adds no leading comma, but an empty middle
        // value gives "JP, , Taro".
        if (!out.empty())
            out += ", ";
        out += EntryText(X509_NAME_get_entry(name, i));
    }
    return out;
}

std::string NameEntryByNid(const X509_NAME* name, int nid)
{
    // Starting after index -1 searches from the first entry, so the first of several entries with
    // this NID wins. A negative result means there is none.
    const int at = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
    return at < 0 ? std::string() : EntryText(X509_NAME_get_entry(name, at));
}

// Tries the attributes from the most to the least specific and takes the first that is not empty.
// The caller supplies `email` because subject and issuer get it from different places.
std::string DisplayNameOf(const X509_NAME* name, const std::string& email)
{
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName}) {
        std::string text = NameEntryByNid(name, nid);
        if (!text.empty())
            return text;
    }
    return email;
}

// The part after the last dot in lower case: "My.Key.P12" gives "p12". Without a dot the result is
// empty, which matches no known extension.
std::string Extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string() : Lower(name.substr(dot + 1));
}

bool IsPkcs12Name(std::string_view name)
{
    const std::string ext = Extension(name);
    return ext == "p12" || ext == "pfx";
}

// Drops the folder and the last extension alone, so "taro.2.p12" and "taro.2.crt" share the stem
// "taro.2". List and FindPrivateKey rely on this to match a PKCS#12 file with the certificate
// beside it.
std::string StemOf(std::string_view path)
{
    std::string name = BaseName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// ---- the session's key passwords ----

std::mutex g_passwordMutex;
// Must be called with g_passwordMutex held, and the lock kept for as long as the reference is
// used.
std::map<std::string, std::string>& Passwords()
{
    static std::map<std::string, std::string> passwords;
    return passwords;
}

// ---- reading store files ----

using P12Ptr = std::unique_ptr<PKCS12, decltype(&PKCS12_free)>;

P12Ptr ReadPkcs12(std::string_view bytes)
{
    // d2i_PKCS12 moves the pointer it is given, hence a separate variable. Only the outer
    // structure is decoded here, which needs no password; null means the bytes are not PKCS#12.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    return P12Ptr(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())), &PKCS12_free);
}

// The password that opens the file: a kept one, none or empty; else nothing.
std::optional<std::string> OpeningPassword(PKCS12* p12, const std::string& file)
{
    // A kept password that no longer fits is passed over, and the file is still tried without one.
    if (std::optional<std::string> kept = KeptKeyPassword(file); kept && PKCS12_verify_mac(p12, kept->c_str(), -1))
        return kept;
    // A missing password and an empty one are different inputs to the PKCS#12 check, so both are
    // tried. Both are reported as an empty string, which PKCS12_parse in turn tries in both forms.
    if (PKCS12_verify_mac(p12, nullptr, 0) || PKCS12_verify_mac(p12, "", 0))
        return std::string();
    ERR_clear_error();
    return std::nullopt;
}

// What one PKCS#12 file yields. ParsePkcs12 returns it only with a certificate, but `key` may be
// null, so callers check it.
struct Pkcs12Content {
    X509Ptr cert;
    PKeyPtr key;
    std::string friendlyName;
};

std::optional<Pkcs12Content> ParsePkcs12(PKCS12* p12, const std::string& password)
{
    EnsureLegacyCryptoProvider();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    if (!PKCS12_parse(p12, password.c_str(), &key, &cert, &ca)) {
        ERR_clear_error();
        return std::nullopt;
    }
    // Further certificates in the file are not used, but PKCS12_parse hands over their ownership,
    // so they are freed here.
    sk_X509_pop_free(ca, X509_free);
    Pkcs12Content content;
    // Ownership passes to the smart pointers before any return below, so a key without a
    // certificate is freed too.
    content.cert.reset(cert);
    content.key.reset(key);
    int len = 0;
    // The friendly name is kept by OpenSSL as the certificate's alias, in UTF-8, and belongs to
    // the certificate; it is therefore copied.
    if (cert)
        if (const unsigned char* alias = X509_alias_get0(cert, &len))
            content.friendlyName =
                Utf8ToCp932(std::string_view(reinterpret_cast<const char*>(alias), static_cast<std::size_t>(len)));
    if (!content.cert)
        return std::nullopt;
    return content;
}

// Asks for the file's password until it opens the file (three tries); kept on success.
std::optional<std::string> AskPkcs12Password(PKCS12* p12, const std::string& file, const KeyPasswordPrompt& prompt)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The second argument is false on the first try and true on the next two, so that the
        // prompt can say the last password was wrong.
        std::optional<std::string> typed = prompt(BaseName(file), attempt > 0);
        if (!typed)
            return std::nullopt;
        if (PKCS12_verify_mac(p12, typed->c_str(), -1)) {
            // Kept under the full path, while the prompt saw the file name alone; OpeningPassword
            // looks it up by the same path.
            RememberKeyPassword(file, *typed);
            return typed;
        }
        ERR_clear_error();
    }
    return std::nullopt;
}

std::vector<X509Ptr> PemCertificates(std::string_view bytes)
{
    std::vector<X509Ptr> certs;
    BioPtr bio = MemoryBio(bytes);
    // The reader skips blocks of other kinds, such as a private key, so certificates are found
    // wherever they stand in the file. The loop ends at the end of the text or at the first
    // certificate that cannot be decoded.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
        certs.emplace_back(cert);
    // Running out of blocks is itself reported as an error, so the queue is cleared even after a
    // good read.
    ERR_clear_error();
    return certs;
}

// Matches the end of the armour line, so "BEGIN RSA PRIVATE KEY-----" and "BEGIN ENCRYPTED PRIVATE
// KEY-----" count as well. It says nothing about whether the key can be opened.
bool HoldsPemKey(std::string_view bytes)
{
    // ascii-only: PEM armour, or DER bytes that hold no text.
    return bytes.find("PRIVATE KEY-----") != std::string_view::npos;
}

int PemPasswordCallback(char* buf, int size, int, void* user)
{
    const std::string* password = static_cast<const std::string*>(user);
    if (!password)
        return -1;
    // OpenSSL's buffer holds `size` bytes, so a longer password is cut to fit. The length is
    // returned and no terminating zero is written.
    const int n = std::min(size, static_cast<int>(password->size()));
    std::memcpy(buf, password->data(), static_cast<std::size_t>(n));
    return n;
}

PKeyPtr ReadPemKey(std::string_view bytes, const std::string* password)
{
    BioPtr bio = MemoryBio(bytes);
    // An empty password stands for "none": an unencrypted key must not ask.
    static const std::string none;
    // Passing a callback keeps OpenSSL from its default one, which asks on the terminal. With no
    // password the callback supplies an empty one, so a locked key simply fails to open.
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, &PemPasswordCallback,
                                            const_cast<std::string*>(password ? password : &none));
    ERR_clear_error();
    return PKeyPtr(key);
}

// The key of a PEM file for `cert`, asked for through `prompt` when it is locked.
PKeyPtr PemKeyFor(const std::string& file, std::string_view bytes, const X509* cert, const KeyPasswordPrompt* prompt)
{
    // The kept password, or none, is tried before any question. If it fails, the first prompt
    // still has `retry` false, since the user has typed nothing yet in this call.
    std::optional<std::string> kept = KeptKeyPassword(file);
    PKeyPtr key = ReadPemKey(bytes, kept ? &*kept : nullptr);
    // Runs only while the key is closed and a prompt was given; without a prompt a locked key
    // comes back as null at once.
    for (int attempt = 0; !key && prompt && attempt < 3; ++attempt) {
        std::optional<std::string> typed = (*prompt)(BaseName(file), attempt > 0);
        if (!typed)
            break;
        key = ReadPemKey(bytes, &*typed);
        if (key)
            RememberKeyPassword(file, *typed);
    }
    // A file may hold a key that belongs to another certificate, so the opened key is checked
    // against `cert` and dropped when they do not pair.
    if (key && !X509_check_private_key(const_cast<X509*>(cert), key.get())) {
        ERR_clear_error();
        return nullptr;
    }
    return key;
}

// Null equals nothing, not even another null, so a certificate that failed to load never matches.
bool SameCertificate(const X509* a, const X509* b)
{
    return a && b && X509_cmp(a, b) == 0;
}

std::vector<std::string> StoreFiles(const std::string& folder)
{
    std::vector<std::string> names;
    ListDirectory(folder, names, ListFilter::FilesOnly);
    return names;
}

} // namespace

X509Ptr ReadCertificateBytes(std::string_view bytes)
{
    if (bytes.empty())
        return nullptr;
    // Text that begins with the armour is read as PEM and the first certificate is taken; anything
    // else is tried as DER. PEM with other text in front is not recognised here, which is why List
    // and ImportFile search for the armour themselves.
    if (StartsWithNoCase(bytes, "-----BEGIN")) {
        std::vector<X509Ptr> certs = PemCertificates(bytes);
        return certs.empty() ? nullptr : std::move(certs.front());
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(bytes.size()));
    ERR_clear_error();
    return X509Ptr(cert);
}

std::size_t PemToDer(std::string& text)
{
    static constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    if (!StartsWithNoCase(text, kBegin))
        return text.size();
    // Starts at the end of the BEGIN line. A text with no line break has no body, so it becomes
    // empty and 0 is returned.
    std::size_t at = text.find('\n');
    std::string base64;
    while (at != std::string::npos && at + 1 < text.size()) {
        const std::size_t end = text.find('\n', at + 1);
        // The view points into `text`, which therefore stays unchanged until the loop is over. A
        // body line "TUlJ" followed by the END line decodes to the three bytes "MII", and 3 is
        // returned.
        std::string_view line(text.data() + at + 1, (end == std::string::npos ? text.size() : end) - at - 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (StartsWithNoCase(line, "-----END CERTIFICATE-----"))
            break;
        base64 += line;
        // After a last line without a break this is npos and ends the loop, so a missing END line
        // means reading to the end.
        at = end;
    }
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(base64));
    text.assign(decoded.constData(), static_cast<std::size_t>(decoded.size()));
    return text.size();
}

std::string CertSubjectString(const X509* cert)
{
    return cert ? SimpleNameString(X509_get_subject_name(cert)) : std::string();
}

std::string NameString(const X509_NAME* name)
{
    return SimpleNameString(name);
}

std::string CertIssuerString(const X509* cert)
{
    return cert ? SimpleNameString(X509_get_issuer_name(cert)) : std::string();
}

std::string CertEmailName(const X509* cert)
{
    if (!cert)
        return {};
    std::string email;
    // Decodes the extension into a new list that this method owns and frees below; null when the
    // extension is absent. The loop stops at the first e-mail entry that is not empty.
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
    for (int i = 0; names && i < sk_GENERAL_NAME_num(names) && email.empty(); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type == GEN_EMAIL)
            email.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(name->d.rfc822Name)),
                         static_cast<std::size_t>(ASN1_STRING_length(name->d.rfc822Name)));
    }
    GENERAL_NAMES_free(names);
    // The subject is asked only when the alternative names gave nothing.
    if (email.empty())
        email = NameEntryByNid(X509_get_subject_name(cert), NID_pkcs9_emailAddress);
    return email;
}

std::string CertDisplayName(const X509* cert)
{
    return cert ? DisplayNameOf(X509_get_subject_name(cert), CertEmailName(cert)) : std::string();
}

std::string CertIssuerDisplayName(const X509* cert)
{
    if (!cert)
        return {};
    const X509_NAME* issuer = X509_get_issuer_name(cert);
    // The issuer's e-mail comes from its name alone, since the alternative names read by
    // CertEmailName describe the subject.
    return DisplayNameOf(issuer, NameEntryByNid(issuer, NID_pkcs9_emailAddress));
}

bool CertIsTimeValid(const X509* cert, std::time_t now)
{
    if (!cert)
        return false;
    // X509_cmp_time gives -1 when the certificate's time is at or before `now`, 1 when it is later
    // and 0 on an error. The first second of the validity thus counts as valid, the exact end does
    // not, and an unreadable time makes the result false.
    const int afterStart = X509_cmp_time(X509_get0_notBefore(cert), &now);
    const int beforeEnd = X509_cmp_time(X509_get0_notAfter(cert), &now);
    return afterStart < 0 && beforeEnd > 0;
}

std::string CertExpiryText(const X509* cert)
{
    std::tm tm{};
    if (!cert || !ASN1_TIME_to_tm(X509_get0_notAfter(cert), &tm))
        return {};
    char buf[40];
    // std::tm counts years from 1900 and months from 0, so 125 and 0 are printed as 2025 and 01.
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    return buf;
}

std::string CertPurposeText(const X509* cert)
{
    if (!cert)
        return {};
    X509* c = const_cast<X509*>(cert);
    // The flag tells whether the extended key usage extension is present; without it the
    // certificate is not restricted to particular purposes.
    if (!(X509_get_extension_flags(c) & EXFLAG_XKUSAGE))
        return "<すべて>"_sj;
    const std::uint32_t usage = X509_get_extended_key_usage(c);
    std::string out;
    auto add = [&out](std::string text) {
        if (!out.empty())
            out += ", ";
        out += text;
    };
    if (usage & XKU_SMIME)
        add("電子メールの保護"_sj);
    if (usage & XKU_SSL_CLIENT)
        add("クライアント認証"_sj);
    if (usage & XKU_SSL_SERVER)
        add("サーバー認証"_sj);
    if (usage & XKU_CODE_SIGN)
        add("コード署名"_sj);
    // Empty when the extension is present but names none of the four purposes above.
    return out;
}

bool CertKeyUsageAllowsSigning(const X509* cert)
{
    if (!cert)
        return false;
    // A certificate without the extension is refused, unlike one whose extension is not critical,
    // which is accepted whatever its bits say.
    const int at = X509_get_ext_by_NID(cert, NID_key_usage, -1);
    if (at < 0)
        return false;
    if (!X509_EXTENSION_get_critical(X509_get_ext(cert, at)))
        return true;
    return (X509_get_key_usage(const_cast<X509*>(cert)) & KU_DIGITAL_SIGNATURE) != 0;
}

std::string CertToDer(const X509* cert)
{
    unsigned char* der = nullptr;
    // With a null output pointer i2d_X509 allocates the buffer itself, so it has to be freed after
    // copying.
    const int n = cert ? i2d_X509(cert, &der) : -1;
    if (n <= 0)
        return {};
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(n));
    OPENSSL_free(der);
    return out;
}

std::string MyStoreFolder()
{
    return JoinPath(DataHome(), "Mardolin", "Brelvane", "MY");
}

void RememberKeyPassword(const std::string& file, const std::string& password)
{
    std::lock_guard lock(g_passwordMutex);
    Passwords()[file] = password;
}

std::optional<std::string> KeptKeyPassword(const std::string& file)
{
    std::lock_guard lock(g_passwordMutex);
    auto it = Passwords().find(file);
    if (it == Passwords().end())
        return std::nullopt;
    // Returned as a copy, so the caller can use it after the lock is released, even if the map is
    // cleared meanwhile.
    return it->second;
}

void ForgetKeyPasswords()
{
    std::lock_guard lock(g_passwordMutex);
    // The characters are overwritten before the map is cleared, because freeing a string does not
    // wipe its memory.
    for (auto& [file, password] : Passwords())
        OPENSSL_cleanse(password.data(), password.size());
    Passwords().clear();
}

CertStore::CertStore(std::string folder) : m_folder(std::move(folder)) {}

std::vector<StoredCertificate> CertStore::List() const
{
    EnsureLegacyCryptoProvider();
    std::vector<StoredCertificate> out;
    std::vector<std::string> pkcs12Stems;
    // Joins entries for the same certificate: the first keeps its place and its `file`, gains
    // `hasKey` if either has a key, and takes the other's friendly name only when it has none. A
    // .p12 file and its .crt thus give one entry.
    auto add = [&out](StoredCertificate entry) {
        for (StoredCertificate& have : out)
            if (SameCertificate(have.cert.get(), entry.cert.get())) {
                have.hasKey = have.hasKey || entry.hasKey;
                if (have.friendlyName.empty())
                    have.friendlyName = entry.friendlyName;
                return;
            }
        out.push_back(std::move(entry));
    };
    const std::vector<std::string> names = StoreFiles(m_folder);
    // The stems are gathered in a pass of their own, because a certificate may come before its
    // PKCS#12 file in the listing.
    for (const std::string& name : names)
        if (IsPkcs12Name(name))
            pkcs12Stems.push_back(StemOf(name));
    for (const std::string& name : names) {
        const std::string path = JoinPath(m_folder, name);
        std::string bytes;
        if (!ReadWholeFile(path, bytes) || bytes.empty())
            continue;
        if (IsPkcs12Name(name)) {
            P12Ptr p12 = ReadPkcs12(bytes);
            if (!p12)
                continue;
            std::optional<std::string> password = OpeningPassword(p12.get(), path);
            if (!password)
                continue;   // listed through the certificate kept beside it
            if (std::optional<Pkcs12Content> content = ParsePkcs12(p12.get(), *password))
                add({std::move(content->cert), path, content->friendlyName, content->key != nullptr});
            continue;
        }
        // True for any PKCS#12 file of the same stem, locked or not. It lets `hasKey` be set from
        // the name alone when the key file cannot be opened.
        const bool besideLockedFile =
            std::find(pkcs12Stems.begin(), pkcs12Stems.end(), StemOf(name)) != pkcs12Stems.end();
        if (StartsWithNoCase(bytes, "-----") || bytes.find("-----BEGIN") != std::string::npos) {
            // The key mark is per file, so every certificate of a PEM chain that also holds a key
            // is listed with one; FindPrivateKey is what checks the pairing.
            const bool key = HoldsPemKey(bytes);
            for (X509Ptr& cert : PemCertificates(bytes))
                add({std::move(cert), path, {}, key || besideLockedFile});
        } else if (X509Ptr cert = ReadCertificateBytes(bytes)) {
            add({std::move(cert), path, {}, besideLockedFile});
        }
    }
    return out;
}

X509Ptr CertStore::FindBySubject(std::string_view subject) const
{
    if (subject.empty())
        return nullptr;
    // Compared as QString, since in CP932 the second byte of a character can equal an ASCII letter
    // and a byte search could match inside a character.
    const QString wanted = ToQString(subject);
    for (StoredCertificate& entry : List())
        if (ToQString(CertSubjectString(entry.cert.get())).contains(wanted, Qt::CaseInsensitive))
            return std::move(entry.cert);
    return nullptr;
}

PKeyPtr CertStore::FindPrivateKey(const X509* cert, const KeyPasswordPrompt* prompt) const
{
    if (!cert)
        return nullptr;
    EnsureLegacyCryptoProvider();
    const std::vector<std::string> names = StoreFiles(m_folder);
    // Unlocked keys first, so that a key that opens without asking never asks.
    for (int pass = 0; pass < 2; ++pass) {
        // The first pass hands on no prompt, so locked files are passed over in silence; the
        // second goes through the files again and may ask.
        const KeyPasswordPrompt* ask = pass == 0 ? nullptr : prompt;
        if (pass == 1 && !prompt)
            break;
        for (const std::string& name : names) {
            const std::string path = JoinPath(m_folder, name);
            std::string bytes;
            if (!ReadWholeFile(path, bytes) || bytes.empty())
                continue;
            if (IsPkcs12Name(name)) {
                P12Ptr p12 = ReadPkcs12(bytes);
                if (!p12)
                    continue;
                std::optional<std::string> password = OpeningPassword(p12.get(), path);
                if (!password && ask) {
                    // Ask only for the file whose kept certificate is this one.
                    bool ours = false;
                    for (const std::string& other : names)
                        if (!IsPkcs12Name(other) && StemOf(other) == StemOf(name)) {
                            std::string certBytes;
                            ReadWholeFile(JoinPath(m_folder, other), certBytes);
                            X509Ptr kept = ReadCertificateBytes(certBytes);
                            ours = ours || SameCertificate(kept.get(), cert);
                        }
                    if (ours)
                        password = AskPkcs12Password(p12.get(), path, *ask);
                }
                if (!password)
                    continue;
                std::optional<Pkcs12Content> content = ParsePkcs12(p12.get(), *password);
                // The certificate inside the file decides, not the file name, so a PKCS#12 file
                // with another certificate is skipped even after it was opened.
                if (content && content->key && SameCertificate(content->cert.get(), cert))
                    return std::move(content->key);
                continue;
            }
            if (!HoldsPemKey(bytes))
                continue;
            bool holdsCert = false;
            for (X509Ptr& c : PemCertificates(bytes))
                holdsCert = holdsCert || SameCertificate(c.get(), cert);
            // Checked before the key is touched, so no password is asked for a PEM file that does
            // not contain this certificate.
            if (!holdsCert)
                continue;
            if (PKeyPtr key = PemKeyFor(path, bytes, cert, ask))
                return key;
        }
    }
    return nullptr;
}

bool CertStore::HasPrivateKey(const X509* cert) const
{
    // List has already joined duplicates, so the first match is the only one and carries the
    // combined key mark.
    for (const StoredCertificate& entry : List())
        if (SameCertificate(entry.cert.get(), cert))
            return entry.hasKey;
    return false;
}

std::vector<std::pair<X509Ptr, PKeyPtr>> CertStore::KeyPairs(const KeyPasswordPrompt* prompt) const
{
    std::vector<std::pair<X509Ptr, PKeyPtr>> pairs;
    for (StoredCertificate& entry : List()) {
        if (!entry.hasKey)
            continue;
        // An entry whose key stays closed or does not pair is left out. The certificate is moved
        // only after the search, which still needs it.
        if (PKeyPtr key = FindPrivateKey(entry.cert.get(), prompt))
            pairs.emplace_back(std::move(entry.cert), std::move(key));
    }
    return pairs;
}

bool CertStore::ImportFile(const std::string& path, const KeyPasswordPrompt& prompt, std::string& error) const
{
    EnsureLegacyCryptoProvider();
    std::string bytes;
    if (!ReadWholeFile(path, bytes) || bytes.empty()) {
        error = "ファイルを読み込めません"_sj;
        return false;
    }
    if (!CreateDirectories(m_folder, 0700)) {
        error = SaveFailureText("証明書ストアのフォルダを作成できません"_sj, m_folder, errno);
        return false;
    }
    // Applied on every import, so a folder that existed before gets the mode as well.
    SetFileMode(m_folder, 0700);
    const std::string stem = StemOf(path);
    // A free name in the store for the stem and the extension.
    auto freeName = [this, &stem](const std::string& ext) {
        // Tries "taro", "taro_1", "taro_2" and so on. The .crt and .p12 names are checked for
        // every extension, since a shared stem would tie the new file to an unrelated key. The
        // result has no extension; callers append it.
        for (int n = 0;; ++n) {
            const std::string name = n == 0 ? stem : stem + "_" + std::to_string(n);
            const std::string target = JoinPath(m_folder, name + "." + ext);
            if (!PathExists(target) && !PathExists(JoinPath(m_folder, name + ".crt")) &&
                !PathExists(JoinPath(m_folder, name + ".p12")))
                return JoinPath(m_folder, name);
        }
    };
    // 0x30 is the DER tag of a sequence, with which plain certificates begin too. Such a file, or
    // one merely named .p12, gives null here and goes on to the certificate branch below.
    if (P12Ptr p12 = IsPkcs12Name(path) || bytes[0] == 0x30 ? ReadPkcs12(bytes) : P12Ptr(nullptr, &PKCS12_free)) {
        const std::string base = freeName("p12");
        std::optional<std::string> password = OpeningPassword(p12.get(), base + ".p12");
        if (!password && prompt)
            password = AskPkcs12Password(p12.get(), base + ".p12", prompt);
        if (!password) {
            error = "パスワードが違うため、PKCS#12 ファイルを開けません"_sj;
            return false;
        }
        std::optional<Pkcs12Content> content = ParsePkcs12(p12.get(), *password);
        if (!content || !content->key) {
            error = "PKCS#12 ファイルに証明書と秘密キーがありません"_sj;
            return false;
        }
        // The certificate beside the file lets the store list it while the key is locked.
        BioPtr pem(BIO_new(BIO_s_mem()), &BIO_free);
        PEM_write_bio_X509(pem.get(), content->cert.get());
        char* data = nullptr;
        // `data` points into the memory BIO, so `pem` has to stay alive until the .crt file is
        // written.
        const long n = BIO_get_mem_data(pem.get(), &data);
        FileFailure failure;
        // The key file goes first and is removed again when the certificate cannot be written, so
        // a failed import does not leave half of the pair.
        if (!WriteFileAtomic(base + ".p12", bytes, 0600)) {
            NoteFileFailure(&failure, base + ".p12");
        } else if (!WriteFileAtomic(base + ".crt", std::string_view(data, static_cast<std::size_t>(n)), 0600)) {
            NoteFileFailure(&failure, base + ".crt");
            RemoveFile(base + ".p12");
        }
        if (!failure.path.empty()) {
            error = SaveFailureText("証明書ストアに書き込めません"_sj, failure);
            return false;
        }
        return true;
    }
    const bool pem = bytes.find("-----BEGIN") != std::string::npos;
    // A PEM file needs at least one readable certificate, so one with a key alone is refused. A
    // locked key in it is not opened here; its password is asked for when FindPrivateKey needs it.
    const bool hasCert = pem ? !PemCertificates(bytes).empty() : ReadCertificateBytes(bytes) != nullptr;
    if (!hasCert) {
        error = "証明書として読み込めないファイルです"_sj;
        return false;
    }
    const std::string target = freeName(pem ? "pem" : "cer") + (pem ? ".pem" : ".cer");
    if (!WriteFileAtomic(target, bytes, 0600)) {
        error = SaveFailureText("証明書ストアに書き込めません"_sj, target, errno);
        return false;
    }
    return true;
}

} // namespace brl
