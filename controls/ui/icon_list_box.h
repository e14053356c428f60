// An owner-drawn list box with a small image before each line (the settings dialog's
// page list). A line's item data is its image index; -1 draws no image.
#pragma once

#include <QIcon>
#include <QList>
#include <QListWidget>

#include <string>

class CIconListBox : public QListWidget {
    Q_OBJECT
public:
    // The least height of a line; a larger font makes its lines as high as their glyphs need.
    static constexpr int kLineHeight = 16;

    explicit CIconListBox(QWidget* parent = nullptr);

    void SetImageList(const QList<QIcon>* images) { m_images = images; viewport()->update(); }
    const QList<QIcon>* ImageList() const { return m_images; }

    // Returns the line index, negative on failure (then no item data is set).
    int InsertString(int index, const std::string& text, int image);
    int InsertString(int index, const std::string& text) { return InsertString(index, text, -1); }
    int AddString(const std::string& text, int image) { return InsertString(-1, text, image); }
    int AddString(const std::string& text) { return InsertString(-1, text, -1); }
    // A line with the plain list-box item data (0, image 0 and the 13-pixel indent).
    int AddPlainString(const std::string& text) { return InsertString(-1, text, 0); }
    void SetItemImage(int index, int image);
    int GetItemData(int index) const;
    void SetUseTabStops(bool on) { m_tabStops = on; viewport()->update(); }
    bool UsesTabStops() const { return m_tabStops; }
    // The height of every line: kLineHeight, or where the list's font draws the glyphs of a
    // line's text taller than that, as high as they need to be seen whole.
    int LineHeight() const;
    // The width at which the list shows its widest line whole: image, indent and text in the
    // list's font, with the list's frame.
    int WidthNeeded() const;

private:
    const QList<QIcon>* m_images = nullptr;
    bool m_tabStops = false;
    friend class IconListDelegate;
};
