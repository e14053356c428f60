// Texts of certificate lookup failures.
#include "mail/cert_error_text.h"

#include "platform/format.h"
#include "platform/sjis_literal.h"

std::string GetCertificateErrorText(int code)
{
    switch (static_cast<unsigned>(code)) {
    case 0x80092004u:   // not found
    case 0x80091004u:   // not a message that holds one
    case 1: return "電子証明書を持っていません"_sj;
    case 0x8009310Bu: return "電子証明書の表示に失敗しました"_sj;
    case 2: return "領域不足です"_sj;
    case 3: return "復号化に失敗しました"_sj;
    case 4: return "読み込みに失敗しました"_sj;
    case 0x800B0101u: return "電子証明書の有効期間外です"_sj;
    default: return brl::Format("%08x", static_cast<unsigned>(code));
    }
}
