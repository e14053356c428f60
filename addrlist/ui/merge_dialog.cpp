// The merge settings dialog.
#include "addrlist/ui/merge_dialog.h"

#include "addrlist/address_list_model.h"
#include "addrlist/merge_settings.h"
#include "core/file_helpers.h"
#include "core/project_record.h"
#include "platform/codec.h"
#include "platform/msgbox.h"
#include "platform/sjis_literal.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace brl {

// Edits two lists of merge paths, one to add and one to take out, filled from the project's record
// before the dialog first shows and stored back only by OK. One lambda builds both sides, and the
// list id tells them apart, so browsing, the context menu and deletion share their code. IsCsv
// decides between files and folders, which changes the group titles, the picker and the validity
// test. The browse buttons depend on the list counts, so a method that changes a list ends its
// change with UpdateBrowseButtons.
CMerge::CMerge(QWidget* parent) : IdDialog(parent)
{
    setWindowTitle(QStringLiteral(u"名簿マージ"));
    ApplyFaceColor();
    auto* top = new QVBoxLayout(this);
    top->addWidget(Register(1018, new QLabel(QStringLiteral(u"追加/削除それぞれ最大１０個まで指定できます"), this)));

    auto side = [&](int groupId, const QString& caption, int staticId, const QString& note, int listId, int browseId,
                    const QString& browse, int offId, const QString& off) {
        auto* group = Register(groupId, new QGroupBox(caption, this));
        auto* layout = new QVBoxLayout(group);
        layout->addWidget(Register(staticId, new QLabel(note, group)));
        auto* entries = Register(listId, new QListWidget(group));
        entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
        entries->setContextMenuPolicy(Qt::CustomContextMenu);
        // The id and the list pointer are captured by value, because the parameters and locals of
        // this lambda are gone by the time a click arrives.
        connect(entries, &QWidget::customContextMenuRequested, this, [this, entries, listId](const QPoint& pos) {
            if (QMenu* menu = MakeMenu(listId)) {
                QAction* chosen = menu->exec(entries->viewport()->mapToGlobal(pos));
                if (chosen && chosen->data().toInt() == kMenuDelete)
                    RemoveSelected(listId);
                // The menu is a child of the dialog, so without this each right-click would leave
                // one more menu alive until the dialog is destroyed.
                menu->deleteLater();
            }
        });
        layout->addWidget(entries);
        auto* row = new QHBoxLayout;
        auto* button = Register(browseId, new QPushButton(browse, group));
        connect(button, &QPushButton::clicked, this, [this, listId] { OnBrowse(listId); });
        row->addWidget(button);
        row->addStretch();
        row->addWidget(Register(offId, new QCheckBox(off, group)));
        layout->addLayout(row);
        top->addWidget(group);
    };
    side(kIdAddedGroup, QStringLiteral(u"追加ファイル"), 1019, QStringLiteral(u"名簿に追加して読み込まれます"), kIdAddedList,
         kIdBrowseAdded, QStringLiteral(u"参照(&A)"), kIdAddedOff, QStringLiteral(u"一時無効(&P)"));
    side(kIdRemovalGroup, QStringLiteral(u"削除ファイル"), 1263, QStringLiteral(u"名簿から削除されます"), kIdRemovalList,
         kIdBrowseRemoval, QStringLiteral(u"参照(&D)"), kIdRemovalOff, QStringLiteral(u"一時無効(&M)"));

    auto* buttons = new QHBoxLayout;
    auto* ok = Register(1, new QPushButton(QStringLiteral(u"OK(&O)"), this));
    auto* cancel = Register(2, new QPushButton(QStringLiteral(u"ｷｬﾝｾﾙ(&C)"), this));
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    top->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CMerge::OnOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The open list decides when there is one, even if the project's flag differs. With neither a list
// nor a project, CSV is assumed.
bool CMerge::IsCsv() const
{
    if (list)
        return list->IsCsvList != 0;
    return !project || project->m_csv != 0;
}

QListWidget* CMerge::ListOf(int listId) const
{
    return ControlAs<QListWidget>(listId);
}

void CMerge::OnInitDialog()
{
    // Marks the controls as filled, so a caller may run this before exec and change the lists
    // without exec filling them again from the project.
    m_initialised = true;
    // The constructor has already set the wording for files, so only a folder list needs other
    // titles.
    if (!IsCsv()) {
        ControlAs<QGroupBox>(kIdAddedGroup)->setTitle(QStringLiteral(u"追加フォルダ"));
        ControlAs<QGroupBox>(kIdRemovalGroup)->setTitle(QStringLiteral(u"削除フォルダ"));
    }
    if (project) {
        for (const auto& [listId, added] : {std::pair{kIdAddedList, true}, std::pair{kIdRemovalList, false}}) {
            QListWidget* entries = ListOf(listId);
            entries->clear();
            for (const std::string& path : MergeEntries(*project, added))
                entries->addItem(ToQString(path));
        }
        // Any value other than zero ticks the switch. Without a project both lists stay empty and
        // both switches stay off.
        ControlAs<QCheckBox>(kIdAddedOff)->setChecked(project->m_mpFileNG != 0);
        ControlAs<QCheckBox>(kIdRemovalOff)->setChecked(project->m_mmFileNG != 0);
    }
    UpdateBrowseButtons();
}

int CMerge::exec()
{
    if (!m_initialised)
        OnInitDialog();
    return IdDialog::exec();
}

// Returns the texts in row order, converted back to the encoding of the project record; a null
// list gives an empty vector.
std::vector<std::string> CMerge::Entries(int listId) const
{
    std::vector<std::string> out;
    if (QListWidget* entries = ListOf(listId))
        for (int i = 0; i < entries->count(); ++i)
            out.push_back(FromQString(entries->item(i)->text()));
    return out;
}

void CMerge::UpdateBrowseButtons()
{
    // The test is strict: a list that holds exactly kMaxMergeEntries rows has its button disabled,
    // and deleting one row enables it again.
    Control(kIdBrowseAdded)->setEnabled(ListOf(kIdAddedList)->count() < kMaxMergeEntries);
    Control(kIdBrowseRemoval)->setEnabled(ListOf(kIdRemovalList)->count() < kMaxMergeEntries);
}

void CMerge::OnBrowse(int listId)
{
    QListWidget* entries = ListOf(listId);
    // The limit is tested here too, since this method is public and can be called without going
    // through the button.
    if (!entries || entries->count() >= kMaxMergeEntries)
        return;
    const bool csv = IsCsv();
    std::string start;
    // A CSV project stores the path of a file, so the picker starts in its folder. A folder
    // project's path is used as it stands.
    if (project && !project->m_file.empty())
        start = csv ? GetFolderFromPath(project->m_file) : project->m_file;
    std::string path;
    if (choosePath) {
        path = choosePath(csv, start);
    } else if (csv) {
        path = FromQString(QFileDialog::getOpenFileName(this, QStringLiteral(u"CSVファイルの選択"), ToQString(start),
                                                        QStringLiteral(u"CSVﾌｧｲﾙ(*.CSV *.csv);;すべてのﾌｧｲﾙ(*.*)")));
    } else {
        path = FromQString(
            QFileDialog::getExistingDirectory(parentWidget() ? parentWidget() : this,
                                              QStringLiteral(u"名簿フォルダを指定する"), ToQString(start)));
    }
    // Cancelling leaves the path empty and adds nothing. Whether a path is valid is tested in
    // OnOk, not here.
    if (!path.empty())
        entries->addItem(ToQString(path));
    UpdateBrowseButtons();
}

QMenu* CMerge::MakeMenu(int listId)
{
    if (!ListOf(listId))
        return nullptr;
    auto* menu = new QMenu(this);
    QAction* remove = menu->addAction(QStringLiteral(u"削除する"));
    remove->setData(kMenuDelete);
    return menu;
}

void CMerge::RemoveSelected(int listId)
{
    QListWidget* entries = ListOf(listId);
    if (!entries)
        return;
    // Runs from the last row up because takeItem moves the later rows down. With rows 1 and 2
    // selected, a rising loop would take row 1, find the old row 2 at index 1 and step past it.
    // takeItem also hands over ownership, hence the delete.
    for (int i = entries->count() - 1; i >= 0; --i)
        if (entries->item(i)->isSelected())
            delete entries->takeItem(i);
    UpdateBrowseButtons();
}

void CMerge::OnOk()
{
    const bool csv = IsCsv();
    int invalid = 0;
    // Counts over both lists first, so the user is asked once and not for each entry.
    for (int listId : {kIdAddedList, kIdRemovalList})
        for (const std::string& path : Entries(listId))
            invalid += IsValidMergeEntry(path, csv) ? 0 : 1;
    // Declining keeps the invalid entries, which are then stored with the others.
    if (invalid > 0 &&
        ShowMessage("無効なマージファイル/フォルダが存在しますが削除してもいいですか?"_sj, MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
        for (int listId : {kIdAddedList, kIdRemovalList}) {
            QListWidget* entries = ListOf(listId);
            for (int i = entries->count() - 1; i >= 0; --i)
                if (!IsValidMergeEntry(FromQString(entries->item(i)->text()), csv))
                    delete entries->takeItem(i);
        }
        UpdateBrowseButtons();
    }
    // Reads the lists again after the deletion above, so removed entries do not reach the project.
    // Both sides and their switches are stored in one call.
    if (project)
        StoreMergeEntries(*project, Entries(kIdAddedList), Entries(kIdRemovalList),
                          ControlAs<QCheckBox>(kIdAddedOff)->isChecked(), ControlAs<QCheckBox>(kIdRemovalOff)->isChecked());
    accept();
}

} // namespace brl
