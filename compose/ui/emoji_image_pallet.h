// CEmojiImage "画像絵文字入力パレット": the pictures of the program's four picture folders on
// four tabs; the chosen one goes into the HTML body as an image, which the HTML mail carries
// as an inline image.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "compose/ui/palette_support.h"

#include <array>
#include <string>
#include <vector>

class CPictureEx;
class CXPStyleButtonST;
class QTabBar;

class CEmojiImage : public brl::IdDialog {
    Q_OBJECT
public:
    static constexpr int kIdTabs = 1002;
    static constexpr int kIdSize = 1018;
    static constexpr int kIdInsert = 1068;
    static constexpr int kFirstButton = 5000;
    static constexpr int kPerTab = 150;
    static constexpr int kColumns = 15;
    static constexpr int kCell = 26;
    static constexpr int kTabs = 4;

    CEmojiImage(brl::PaletteTarget target, QWidget* parent = nullptr);
    ~CEmojiImage() override;

    // "Emoji/Image/<n>" of the program folder, n from 1 to 4.
    static std::string PictureFolder(int tab);
    // The first 150 files of a folder, by name; folders and links to folders left out.
    static std::vector<std::string> ListPictures(const std::string& folder);

    const std::vector<std::string>& Files(int tab) const { return m_files[static_cast<std::size_t>(tab)]; }
    CXPStyleButtonST* PictureButton(int tab, int index) const;
    int PicturesShown(int tab) const { return m_picturesShown[static_cast<std::size_t>(tab)]; }
    bool IsLoading() const;
    const std::string& SelectedPath() const { return m_selectedPath; }

    void SelectTab(int tab);
    void SelectPicture(int tab, int index);
    void OnInsert();

private:
    void LoadTab(int tab);

    brl::PaletteTarget m_target;
    QTabBar* m_tabs = nullptr;
    QWidget* m_grid = nullptr;
    CPictureEx* m_preview = nullptr;
    std::array<std::vector<std::string>, kTabs> m_files;
    std::array<std::vector<CXPStyleButtonST*>, kTabs> m_buttons;
    std::array<bool, kTabs> m_loaded{};
    std::array<int, kTabs> m_picturesShown{};
    std::string m_selectedPath;
    brl::PictureFileLoader* m_loader = nullptr;
};
