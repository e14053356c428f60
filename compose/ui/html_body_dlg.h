// CHtmlBody "HTMLメールの初期値": edits the page-wide settings of an HTML body that live in its
// BODY tag (face, size, weight, background image and colour, text colour), shows them on a
// sample page and gives the new tag.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/html_page_tools.h"

#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CHtmlEditCtrl2;

class CHtmlBody : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdSample = 1000;
    static constexpr int kIdFace = 1001;
    static constexpr int kIdBrowse = 1002;
    static constexpr int kIdWeight = 1003;
    static constexpr int kIdTextColor = 1029;
    static constexpr int kIdSize = 1036;
    static constexpr int kIdReset = 1068;
    static constexpr int kIdImage = 1083;
    static constexpr int kIdChooseBack = 1124;
    static constexpr int kIdChooseText = 1125;
    static constexpr int kIdBackColor = 1138;
    static constexpr int kIdNote = 1268;

    // The colour dialog: the chosen colour (0x00BBGGRR), nothing when cancelled.
    using ColorChooser = std::function<std::optional<std::uint32_t>(std::uint32_t initial)>;
    // The background-image file dialog: the chosen path (CP932), empty when cancelled.
    using FileChooser = std::function<std::string()>;

    // `source` is the page's HTML, `faces` the entries of the window's font list, `defaultPoints`
    // the body font's size, `sampleFolder` where "HtmlMailDlg.htm" is written.
    CHtmlBody(std::string source, const QStringList& faces, int defaultPoints, std::string sampleFolder,
              QWidget* parent = nullptr);

    void SetColorChooser(ColorChooser chooser) { m_chooseColor = std::move(chooser); }
    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }

    const brl::HtmlBodySettings& Settings() const { return m_settings; }
    // The tag built from the settings; the caller reads it after OK.
    const std::string& ResultTag() const { return m_resultTag; }
    std::string SamplePath() const;

    // "初期値に戻す(&I)": every setting but the face back to its default.
    void ResetToDefaults();
    void accept() override;

private:
    void FillControls();
    void Update();
    void ChooseColor(bool background);

    std::string m_source;
    std::string m_sampleFolder;
    int m_defaultPoints;
    brl::HtmlBodySettings m_settings;
    std::string m_resultTag;
    bool m_updating = false;
    CHtmlEditCtrl2* m_sample = nullptr;
    ColorChooser m_chooseColor;
    FileChooser m_chooseFile;
};
