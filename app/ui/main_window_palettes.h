// The body's helper windows in the main window: the condition analyser (6526), the condition
// and keyword palettes (1838/6223, 1836/6222), the emoji and picture emoji palettes (1834,
// 1837) and the carrier emoji preview (1835, 1825). Each opens for the current body through
// its plain entry below; loading or starting a body closes them.
#pragma once

#include "compose/ui/cond_pallet.h"
#include "compose/ui/cond_test_dlg.h"
#include "compose/ui/emoji_image_pallet.h"
#include "compose/ui/emoji_keitai.h"
#include "compose/ui/emoji_pallet.h"
#include "compose/ui/yoyaku_pallet.h"

#include <QObject>
#include <QPointer>

#include <functional>

class CMain;

namespace brl {

inline constexpr int kCmdConditionAnalysis = 6526;
inline constexpr int kCmdConditionPalette = 1838;
inline constexpr int kCmdConditionPalette2 = 6223;
inline constexpr int kCmdKeywordPalette = 1836;
inline constexpr int kCmdKeywordPalette2 = 6222;
inline constexpr int kCmdEmojiPalette = 1834;
inline constexpr int kCmdImageEmojiPalette = 1837;
inline constexpr int kCmdEmojiPreview = 1835;
inline constexpr int kCmdEmojiPreview2 = 1825;
// The analyser's "プレビュー": the merged preview of the selected recipient.
inline constexpr int kMsgAnalyserPreview = 0x400 + 30;

class MainWindowPalettes : public QObject {
public:
    explicit MainWindowPalettes(CMain& window);
    ~MainWindowPalettes() override;

    void OnConditionAnalysis();
    void OpenConditionPalette();
    void OpenKeywordPalette();
    void OpenEmojiPalette();
    void OpenImageEmojiPalette();
    void ShowEmojiPreview(int firstTab = 1);
    // Closes the keyword and condition palettes, with `all` the emoji palettes too.
    void ClosePalettes(bool all);

    CCondTestDlg* Analyser() const { return m_analyser; }
    CCondPallet* ConditionPalette() const { return m_condition; }
    CYoyakuPallet* KeywordPalette() const { return m_keyword; }
    CEmoji* EmojiPalette() const { return m_emoji; }
    CEmojiImage* ImageEmojiPalette() const { return m_image; }
    // Runs the modal preview instead of its own loop (tests).
    void SetPreviewRunner(std::function<void(CEmojiKeitai&)> run) { m_runPreview = std::move(run); }

private:
    PaletteTarget MakeTarget() const;
    bool PrepareJob(int row, CSendJob& job);

    CMain& m_window;
    QPointer<CCondTestDlg> m_analyser;
    QPointer<CCondPallet> m_condition;
    QPointer<CYoyakuPallet> m_keyword;
    QPointer<CEmoji> m_emoji;
    QPointer<CEmojiImage> m_image;
    std::function<void(CEmojiKeitai&)> m_runPreview;
};

// Makes the window's palettes and routes their commands (once, at start-up).
void RegisterPaletteCommands(CMain& window);
// The window's palettes (null before start-up).
MainWindowPalettes* PalettesOf(CMain& window);

} // namespace brl
