// CCDrawListCtrl: a report list that colours its rows by one of four schemes and says so
// when it has nothing to show.
#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <string>

class CCDrawListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CCDrawListCtrl(QWidget* parent = nullptr);

    // The colour scheme (0-3), set by the owner directly: 0 and 2 shade odd rows, 1 colours
    // rows by their item data, 3 is light text on dark green.
    int m_colorScheme = 0;

    // Rows with a first-column text (CP932) and a value of the owner's.
    int InsertItem(int row, const std::string& text);
    void SetItemText(int row, int column, const std::string& text);
    void SetItemData(int row, std::intptr_t data);
    std::intptr_t GetItemData(int row) const;

    // Where the empty-list text stands, in the list's own coordinates.
    QRect PlaceholderRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};
