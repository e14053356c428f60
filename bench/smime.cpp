// S/MIME of a broadcast: 1,000 merged 2 KB mails per iteration, each signed (SHA-1 with RSA
// 2048, the key found once in the personal store) and then encrypted with 3DES for the
// recipient's certificate file, read per mail as the send reads it. bench/smime.sh makes the
// keys and runs openssl cms on the same texts beside it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mail/mime_parts.h"
#include "mail/smime_crypt.h"
#include "mail/smime_sign.h"
#include "platform/paths.h"

namespace {

constexpr int kMails = 1000;

// The texts both sides sign: a 2 KB text part with the recipient's number merged in.
std::vector<std::string> Mails()
{
    std::vector<std::string> mails;
    for (int i = 0; i < kMails; ++i) {
        std::string text = "Content-Type: text/plain; charset=\"ISO-2022-JP\"\r\nContent-Transfer-Encoding: 7bit\r\n\r\n";
        text += "Dear member " + std::to_string(i) + ",\r\n";
        while (text.size() < 2048)
            text += "This is the monthly letter of the association, merged for each member.\r\n";
        mails.push_back(text);
    }
    return mails;
}

void BM_SignAndEncrypt(benchmark::State& state)
{
    const char* dir = std::getenv("BRL_SMIME_DIR");
    if (!dir) {
        state.SkipWithError("BRL_SMIME_DIR is not set");
        return;
    }
    // The store is <XDG_DATA_HOME>/Mardolin/Brelvane/MY; smime.sh placed the signer there.
    setenv("XDG_DATA_HOME", dir, 1);
    const std::vector<std::string> mails = Mails();
    const std::string recipient = brl::JoinPath(dir, "recipient.cer");
    for (auto _ : state) {
        brl::CSmimeSigner signer(brl::SmimeSettings{});
        std::size_t bytes = 0;
        for (const std::string& mail : mails) {
            brl::MimeSignature signature;
            if (!signer.Sign(mail, "Bench Signer", signature)) {
                state.SkipWithError("signing failed");
                return;
            }
            std::string whole = "Content-Type: multipart/signed; protocol=\"application/x-pkcs7-signature\"; "
                                "micalg=SHA1; boundary=\"B\"\r\n\r\n--B\r\n" + mail + "\r\n--B\r\n"
                                "Content-Type: application/x-pkcs7-signature\r\nContent-Transfer-Encoding: base64\r\n\r\n";
            brl::AppendBase64Lines(whole, signature.der);
            whole += "\r\n--B--\r\n";
            int error = 0;
            brl::X509Ptr cert = FindContactCertificate(recipient, error);
            std::string blob;
            if (!cert || EncryptBlob(cert.get(), nullptr, whole, blob, 0) != 0) {
                state.SkipWithError("encryption failed");
                return;
            }
            bytes += brl::EnvelopedMimeText(blob).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kMails);
}
BENCHMARK(BM_SignAndEncrypt)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
