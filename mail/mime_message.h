// CMIMEMessage: an outgoing mail whose body is a multipart/mixed entity built from parts (the
// compose window's mail with attachments).
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "mail/mail_message.h"
#include "mail/mime_parts.h"

class CMIMEMessage : public CMailMessage {
public:
    // One part: a text, or a file whose bytes were read when the part was added.
    class CMIMEPart {
    public:
        int m_nEncoding = 0;
        int m_nContentType = 0;  // 0 text/plain, 1 application/octet-stream
        std::string m_sParameters;
        int m_bPath = 0;
        std::string m_sContent;  // the text, or the file path
        std::string m_data;      // the file's bytes
    };

    // Owns the content agents; finds the one of a content type.
    class CMIMETypeManager {
    public:
        CMIMETypeManager() = default;
        virtual ~CMIMETypeManager() = default;
        CMIMETypeManager(const CMIMETypeManager&) = delete;
        CMIMETypeManager& operator=(const CMIMETypeManager&) = delete;

        CMIMEContentAgent* GetHandler(int contentType) const;
        void RegisterAgent(std::unique_ptr<CMIMEContentAgent> agent);

    private:
        std::vector<std::unique_ptr<CMIMEContentAgent>> m_agents;
    };

    CMIMEMessage();
    ~CMIMEMessage() override;

    // Adds a part; its content is trimmed of white space at both ends. A text part goes to the
    // head of the list, any other to its tail. A file part is read at once: false, and no part
    // added, when it cannot be read, so that a mail never leaves with a part missing or cut short.
    bool AddMIMEPart(const std::string& content, int contentType, const std::string& parameters = {},
                     int encoding = 0, bool isPath = true);
    void RegisterAgent(std::unique_ptr<CMIMEContentAgent> agent);

    // The base header, then "MIME-Version: 1.0" and the multipart Content-Type line.
    void BuildHeader() override;
    // The body text becomes the first part; preamble, parts and the closing delimiter follow.
    void FinishBody() override;
    virtual void AppendParts();

    // The compose window tells whether the body holds 8-bit characters (the text part then
    // names the ISO-2022-JP charset).
    void SetEightBitBody(bool on);

    const std::string& GetBoundary() const { return m_sBoundary; }

    std::string m_sPreamble;
    std::string m_sBoundary;
    std::string m_sContentType;
    std::list<CMIMEPart> m_MIMEPartList;
    CMIMETypeManager m_MIMETypeManager;

private:
    bool m_finished = false;
};
