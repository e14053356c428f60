// CEmoji "絵文字入力パレット": every defined emoji as a picture button on one tab per carrier,
// the captions edited and saved to the user's definitions, and the emoji tag (or the emoji's
// picture) inserted into the subject or the body.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/emoji_defs.h"
#include "compose/ui/palette_support.h"

#include <QPoint>

#include <array>
#include <memory>
#include <string>
#include <vector>

class CPictureEx;
class CXPStyleButtonST;
class QTabBar;

class CEmoji : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdTabs = 1002;
    static constexpr int kIdDocomoCode = 1382;
    static constexpr int kIdAuCode = 1383;
    static constexpr int kIdSoftbankCode = 1024;
    static constexpr int kIdCaption = 1384;
    static constexpr int kIdChange = 1477;
    static constexpr int kIdSave = 1478;
    static constexpr int kIdInsertBody = 1515;
    static constexpr int kIdInsertSubject = 1516;
    static constexpr int kIdReset = 1027;
    static constexpr int kIdHelp = 1388;
    static constexpr int kIdPreview = 1163;
    static constexpr int kIdInsertPicture = 1164;
    static constexpr int kIdSizeNote = 1277;
    static constexpr int kFirstButton = 5000;
    static constexpr int kColumns = 15;
    static constexpr int kCell = 24;

    CEmoji(brl::PaletteTarget target, QWidget* parent = nullptr);
    ~CEmoji() override;

    const brl::EmojiTable& Entries() const { return m_entries; }
    int Selected() const { return m_selected; }
    bool CaptionsChanged() const { return m_changed; }
    bool IsLoading() const;
    int CurrentTab() const;
    CXPStyleButtonST* EmojiButton(int tab, int index) const;
    // Pictures shown on a tab's buttons so far.
    int PicturesShown(int tab) const;

    void SelectTab(int tab);
    void SelectEntry(int index);
    void OnChangeCaption();
    void OnSave();
    void OnReset();
    // The tag of the selected emoji into the body (false) or the subject (true).
    void InsertTag(bool subject);
    void OnInsertPicture();
    // The end of a drag from an emoji button: the tag goes to the body or subject field under
    // the point.
    QWidget* DropTag(QPoint globalPos);

    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildButtons();
    void LoadTab(int tab);
    void UpdateEnableStates();
    void ColorButtons();
    std::string CurrentTag();

    brl::PaletteTarget m_target;
    brl::EmojiTable m_entries;
    int m_shown = 0;
    int m_selected = -1;
    bool m_changed = false;
    bool m_dragging = false;
    std::array<bool, 3> m_loaded{};
    std::array<int, 3> m_picturesShown{};
    QTabBar* m_tabs = nullptr;
    QWidget* m_grid = nullptr;
    std::array<std::vector<CXPStyleButtonST*>, 3> m_buttons;
    std::array<CPictureEx*, 3> m_previews{};
    brl::PictureFileLoader* m_loader = nullptr;
};
