// The content agents of a multipart body (text part, file part) and the Base64 codec they
// encode with.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Encoder and decoder of one transfer encoding.
class CMIMECode {
public:
    virtual ~CMIMECode() = default;
    // Decodes `text` into `out` (replacing it); returns the byte count.
    virtual std::size_t Decode(std::string_view text, std::string& out) = 0;
    virtual std::string EncodeToString(std::string_view bytes) = 0;
    // Appends the encoded form of `bytes` to `out`.
    virtual void EncodeToBuffer(std::string_view bytes, std::string& out) = 0;
};

// Standard Base64 ("A-Z a-z 0-9 + /", "=" fill), binary safe, without line breaks.
class CBase64 : public CMIMECode {
public:
    std::size_t Decode(std::string_view text, std::string& out) override;
    std::string EncodeToString(std::string_view bytes) override;
    void EncodeToBuffer(std::string_view bytes, std::string& out) override;
};

// Produces the parts of one content type.
class CMIMEContentAgent {
public:
    enum ContentType : int { kTextPlain = 0, kAppOctetStream = 1 };

    explicit CMIMEContentAgent(int type) : m_type(type) {}
    virtual ~CMIMEContentAgent() = default;
    CMIMEContentAgent(const CMIMEContentAgent&) = delete;
    CMIMEContentAgent& operator=(const CMIMEContentAgent&) = delete;

    int QueryType() const { return m_type; }

    // Appends the part (sub-header and content) to `out`. False, with nothing appended, when
    // the content cannot be had.
    virtual bool AppendPart(const std::string& content, const std::string& params, int encoding, bool isPath,
                            std::string& out) = 0;
    virtual std::string GetContentTypeString() = 0;
    virtual std::string BuildSubHeader(const std::string& content, const std::string& params, int encoding,
                                       bool isPath) = 0;

private:
    int m_type;
};

// The text part: the content goes out unchanged under a 7-bit sub-header.
class CTextPlain : public CMIMEContentAgent {
public:
    CTextPlain(int type, int lineWidth) : CMIMEContentAgent(type), m_lineWidth(lineWidth) {}

    bool AppendPart(const std::string& content, const std::string& params, int encoding, bool isPath,
                    std::string& out) override;
    // "text/plain; charset=\"ISO-2022-JP\"" when the body holds 8-bit characters, else "text/plain".
    std::string GetContentTypeString() override;
    std::string BuildSubHeader(const std::string& content, const std::string& params, int encoding,
                               bool isPath) override;

    void SetEightBitBody(bool on) { m_eightBit = on; }
    int GetLineWidth() const { return m_lineWidth; }

private:
    int m_lineWidth;
    bool m_eightBit = false;
};

// A file as a Base64 part; also the signature part of a signed mail.
class CAppOctetStream : public CMIMEContentAgent {
public:
    explicit CAppOctetStream(int type) : CMIMEContentAgent(type) {}

    // Reads the whole file at `path` first: an unreadable file appends nothing and gives false,
    // so a read error never leaves a truncated file in the mail.
    bool AppendPart(const std::string& path, const std::string& params, int encoding, bool isPath,
                    std::string& out) override;
    std::string GetContentTypeString() override;
    // Content-Type (with name= for a known type, file= otherwise), transfer encoding, and the
    // disposition (or `params` in its place), ending with the empty line.
    std::string BuildSubHeader(const std::string& path, const std::string& params, int encoding,
                               bool withName) override;

    // The part of a file whose bytes were read already. A stored mail (a message/rfc822 file)
    // goes whole in 7bit or 8bit, its line ends and long lines made fit for a hop.
    void AppendFileData(const std::string& path, std::string_view data, const std::string& params,
                        std::string& out);
    // The "smime.p7s" part of a detached signature.
    void AppendSignaturePart(std::string_view signatureDer, std::string& out);
    // `out` becomes `prefix` followed by the file's Base64 lines; false when the file cannot be read.
    bool AppendFileBase64(const std::string& path, const std::string& prefix, std::string& out);
    // Base64 lines of `data` and the final empty line.
    static void EncodeStreamBase64(std::string_view data, std::string& out);

private:
    // The header of a file's part: `type` with name=, or this agent's type with file= when
    // empty; the transfer encoding; the disposition or `params`; the empty line.
    std::string FileSubHeader(const std::string& path, const std::string& params, const std::string& type,
                              bool withName, std::string_view encoding);
};

namespace brl {

// Base64 of `bytes` in lines of 76 characters (57 bytes each), each followed by CR LF.
void AppendBase64Lines(std::string& out, std::string_view bytes);

// The file-name part of a path ('/' or '\' separated).
std::string_view FileNamePart(std::string_view path);

} // namespace brl
