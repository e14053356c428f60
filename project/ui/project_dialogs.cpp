// The project's page controls and the dialogs of the project commands.
#include "project/ui/project_dialogs.h"

#include "controls/ui/desktop_open.h"
#include "platform/codec.h"
#include "platform/fs.h"
#include "platform/sjis_literal.h"
#include "project/ui/make_folder_dialog.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

namespace brl {

namespace {

// Moves a project's settings between a CProject record and the controls of five pages, and
// supplies default pickers for the project commands. ExchangeProjectControls wraps the control
// lookup and a direction in an Exchange; ExchangePage then pairs control ids with fields, so
// mostly the same calls fill the controls or read them back. A control that is absent or of
// another widget type is skipped and its field stays as it is. PrepareProjectControls supplies
// ranges and combo entries, which must be there before a record is shown.
constexpr const char* kBaseSettings = "<基本設定>"_sj;

// One direction for a whole pass: with m_show set the methods copy field to control, otherwise
// control to field. qobject_cast yields null for a null or foreign widget, which is what makes
// absent controls harmless to the pass.
class Exchange {
public:
    Exchange(const ControlLookup& control, bool show) : m_control(control), m_show(show) {}

    void Text(int id, std::string& value) const
    {
        QWidget* w = m_control(id);
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (m_show)
                edit->setText(ToQString(value));
            else
                value = FromQString(edit->text());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (m_show)
                label->setText(ToQString(value));
            else
                value = FromQString(label->text());
        }
    }

    void Check(int id, int& value) const
    {
        if (auto* box = qobject_cast<QAbstractButton*>(m_control(id))) {
            if (m_show)
                box->setChecked(value != 0);
            else
                value = box->isChecked() ? 1 : 0;
        }
    }

    // Several boxes share one word, so reading changes just the given bit: from 5, clearing bit 4
    // gives 1, and setting bit 2 gives 7.
    void Bit(int id, int& word, int bit) const
    {
        if (auto* box = qobject_cast<QAbstractButton*>(m_control(id))) {
            if (m_show)
                box->setChecked((word & bit) != 0);
            else if (box->isChecked())
                word |= bit;
            else
                word &= ~bit;
        }
    }

    // `shown` is separate from `value` so that a display can be limited without altering the
    // field: a column of -1 shows as 0. On reading, atoi turns a text without a leading number
    // into 0.
    void Number(int id, int& value, int shown) const
    {
        if (auto* edit = qobject_cast<QLineEdit*>(m_control(id))) {
            if (m_show)
                edit->setText(QString::number(shown));
            else
                value = std::atoi(edit->text().toLatin1().constData());
        }
    }

    void Index(int id, int& value) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(m_control(id))) {
            // A value outside the entries shows as no choice, and no choice leaves the field alone
            // on reading. A value of 7 with three entries thus survives showing and reading back.
            if (m_show)
                combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
            else if (combo->currentIndex() >= 0)
                value = combo->currentIndex();
        }
    }

    // Two radio buttons of one choice: the first when the value is not 0.
    void Radio(int first, int second, int& value) const
    {
        auto* a = qobject_cast<QAbstractButton*>(m_control(first));
        auto* b = qobject_cast<QAbstractButton*>(m_control(second));
        // Both buttons must be there, or neither direction does anything.
        if (!a || !b)
            return;
        if (m_show) {
            a->setChecked(value != 0);
            b->setChecked(value == 0);
        } else {
            // The first button alone decides, so with neither checked the value becomes 0.
            value = a->isChecked() ? 1 : 0;
        }
    }

    bool Showing() const { return m_show; }
    QWidget* Control(int id) const { return m_control(id); }

private:
    // Held by reference: the lookup must outlive this object, which ExchangeProjectControls
    // creates and drops within one call.
    const ControlLookup& m_control;
    bool m_show;
};

// The first entry with the identifier wins. An empty identifier finds nothing, not even an unnamed
// entry, and the result points into `servers`.
const CServerEntry* FindServerByIdent(const ServerTable& servers, const std::string& ident)
{
    if (ident.empty())
        return nullptr;
    for (const CServerEntry& entry : servers)
        if (!entry.m_srvIdent.empty() && entry.m_srvIdent == ident)
            return &entry;
    return nullptr;
}

void SetSenderAddress(const Exchange& x, const ServerTable& servers, const std::string& ident)
{
    const CServerEntry* entry = FindServerByIdent(servers, ident);
    // An unknown or empty identifier falls back to the first entry, so the table must hold at
    // least one.
    std::string mail = (entry ? *entry : servers[0]).m_srvMail;
    if (auto* edit = qobject_cast<QLineEdit*>(x.Control(6511)))
        edit->setText(ToQString(mail));
}

void ExchangeServerChoice(const Exchange& x, CProject& record, const ServerTable& servers)
{
    auto* combo = qobject_cast<QComboBox*>(x.Control(6102));
    if (!combo)
        return;
    if (x.Showing()) {
        // Clearing and refilling changes the current index; the blocker keeps slots connected to
        // the combo from taking that for a choice by the user.
        const QSignalBlocker block(combo);
        combo->clear();
        for (const CServerEntry& entry : servers)
            if (!entry.m_srvIdent.empty())
                combo->addItem(ToQString(entry.m_srvIdent));
        int index = 0;
        // An empty name, the basic settings entry and a server no longer in the table lead to
        // index 0. With no named server the combo stays at -1, and the address comes from the
        // first table entry.
        if (!record.m_srvr.empty() && record.m_srvr != kBaseSettings) {
            const int found = combo->findText(ToQString(record.m_srvr), Qt::MatchExactly);
            index = found >= 0 ? found : 0;
        }
        combo->setCurrentIndex(combo->count() > 0 ? index : -1);
        SetSenderAddress(x, servers, FromQString(combo->currentText()));
        return;
    }
    if (combo->currentIndex() >= 0)
        record.m_srvr = FromQString(combo->currentText());
    // The address is written when reading as well, so that it follows a server just chosen in the
    // combo.
    SetSenderAddress(x, servers, record.m_srvr);
}

void ExchangePage(const Exchange& x, CProject& r, int page, const ServerTable& servers)
{
    switch (page) {
    case 0: {
        x.Text(6046, r.m_file);
        x.Check(6054, r.m_uniq);
        x.Check(6057, r.m_nsnd);
        x.Check(6056, r.m_keySrc);
        x.Check(6055, r.m_listCond);
        x.Number(6059, r.m_csvCol, std::max(r.m_csvCol, 0));
        if (auto* combo = qobject_cast<QComboBox*>(x.Control(6062))) {
            // The entries run automatic, name first, mail first, while the record keeps -1, 1 and
            // 0 for them. Index 1 therefore stands for 1 and index 2 for 0; showing any other
            // value also gives index 2.
            if (x.Showing())
                combo->setCurrentIndex(r.m_csvItem == -1 ? 0 : r.m_csvItem == 1 ? 1 : 2);
            else if (combo->currentIndex() >= 0)
                r.m_csvItem = combo->currentIndex() == 0 ? -1 : combo->currentIndex() == 1 ? 1 : 0;
        }
        x.Check(6063, r.m_tIndx);
        x.Check(6066, r.m_csvSep);
        x.Check(9000, r.m_ftpDir);
        break;
    }
    case 1: {
        x.Text(6078, r.m_prjText);
        x.Check(6131, r.m_textCond);
        x.Check(6132, r.m_beta);
        x.Index(6140, r.m_priority);
        x.Check(6133, r.m_autoRet);
        x.Number(6134, r.m_autoRetCnt, r.m_autoRetCnt);
        x.Check(6138, r.m_openReq);
        // The fallback goes through a temporary, so showing does not alter the record. Reading
        // stores whatever the field holds into m_kaihuMail, even when that text came from m_rply
        // or m_mail.
        if (x.Showing()) {
            std::string shown = !r.m_kaihuMail.empty() ? r.m_kaihuMail : !r.m_rply.empty() ? r.m_rply : r.m_mail;
            x.Text(6518, shown);
        } else {
            x.Text(6518, r.m_kaihuMail);
        }
        x.Bit(6143, r.m_respFlag, 1);
        x.Bit(6144, r.m_respFlag, 2);
        // The bits do not follow the ids here: 6145 stands for 8 and 6146 for 4. Evening them out
        // would change the meaning of existing values.
        x.Bit(6145, r.m_respFlag, 8);
        x.Bit(6146, r.m_respFlag, 4);
        x.Text(6142, r.m_respStr);
        break;
    }
    case 2: {
        ExchangeServerChoice(x, r, servers);
        if (auto* slider = qobject_cast<QSlider*>(x.Control(6120))) {
            // The slider holds a percentage of 3000 in whole numbers: 1500 shows as 50 and reads
            // back as 1500, but 1000 shows as 33 and reads back as 990.
            if (x.Showing())
                slider->setValue(r.m_time * 100 / 3000);
            else
                r.m_time = slider->value() * 3000 / 100;
        }
        x.Check(6110, r.m_speed);
        x.Number(6114, r.m_speedNo, r.m_speedNo);
        x.Text(6112, r.m_speedTo);
        x.Check(7020, r.m_digitalSign);
        x.Text(7021, r.m_signName);
        x.Text(7023, r.m_signDspName);
        x.Check(7029, r.m_enc);
        x.Text(7027, r.m_encName);
        x.Text(7028, r.m_encDspName);
        x.Index(6515, r.m_lMode);
        x.Index(6514, r.m_tMode);
        break;
    }
    case 3: {
        // The keyword fields use every second id: 6081, 6083, 6085 and so on.
        for (int k = 0; k < CProject::kKeywords; ++k)
            x.Text(6081 + 2 * k, r.m_key[static_cast<std::size_t>(k)]);
        x.Text(6524, r.m_sign);
        break;
    }
    case 4: {
        if (x.Showing()) {
            // The project's own sender shows whether or not it names a server, so that reading
            // the page back never replaces it with the first server's; an empty field shows
            // the first server's value.
            const CServerEntry& first = servers[0];
            // Copies again, so that the first server's values reach the controls without being
            // written into the record by showing.
            std::string name = r.m_senderName.empty() ? first.m_srvName : r.m_senderName;
            std::string mail = r.m_mail.empty() ? first.m_srvMail : r.m_mail;
            std::string reply = r.m_rply.empty() ? first.m_srvReply : r.m_rply;
            x.Text(6104, name);
            x.Text(6106, mail);
            x.Text(6108, reply);
        } else {
            x.Text(6104, r.m_senderName);
            x.Text(6106, r.m_mail);
            x.Text(6108, r.m_rply);
        }
        x.Text(6508, r.m_cc);
        x.Text(6509, r.m_bcc);
        x.Check(6116, r.m_ccAdd);
        x.Radio(6117, 6118, r.m_ccTop);
        x.Check(6505, r.m_bccAdd);
        x.Radio(6512, 6513, r.m_bccTop);
        break;
    }
    default:
        break;
    }
}

std::string FromLocalPath(const QString& path)
{
    return FromSystemPath(path.toStdString());
}

} // namespace

void ExchangeProjectControls(CProject& record, int page, int show, const ControlLookup& control,
                             const ServerTable& servers)
{
    if (!control)
        return;
    // Only 1 shows the record; any other value reads the controls into it.
    const Exchange x(control, show == 1);
    // -1 stands for pages 0 to 4 in turn; other numbers outside that range do nothing.
    if (page == -1) {
        for (int p = 0; p <= 4; ++p)
            ExchangePage(x, record, p, servers);
    } else if (page >= 0 && page <= 4) {
        ExchangePage(x, record, page, servers);
    }
}

void PrepareProjectControls(const ControlLookup& control)
{
    if (!control)
        return;
    const std::pair<int, std::pair<int, int>> spins[] = {{6060, {0, 100}}, {6135, {10, 100}}, {6115, {1, 100}}};
    for (const auto& [id, range] : spins)
        if (auto* spin = qobject_cast<QSpinBox*>(control(id)))
            spin->setRange(range.first, range.second);
    // Filled only while empty, so a second call does not double the entries. Their order is the
    // one ExchangePage translates for m_csvItem.
    if (auto* order = qobject_cast<QComboBox*>(control(6062)); order && order->count() == 0)
        for (const char* item : {"自動判別"_sj, "名前->メール"_sj, "メール->名前"_sj})
            order->addItem(ToQString(item));
    // The priority's entries follow the send's priority numbers: 0 high, 1 normal, 2 low.
    if (auto* priority = qobject_cast<QComboBox*>(control(6140))) {
        // These entries are replaced on each call, and clear() loses the choice, so its index is
        // kept and set again. The index itself is what m_priority stores.
        const int chosen = priority->currentIndex();
        priority->clear();
        for (const char* item : {"高い"_sj, "通常"_sj, "低い"_sj})
            priority->addItem(ToQString(item));
        priority->setCurrentIndex(chosen);
    }
    if (auto* slider = qobject_cast<QSlider*>(control(6120))) {
        slider->setRange(0, 100);
        // Whole-number division: a tick every 33 steps.
        slider->setTickInterval(100 / 3);
    }
}

// Gives a standard picker to each callback that is still unset, so one assigned beforehand stays.
// The asking ones report a cancel as an empty string or an empty list.
void ProjectDialogs::FillDefaults()
{
    if (!askProjectName)
        askProjectName = [](QWidget* parent, const std::string& projectFolder) {
            CMakeFol dialog(parent);
            dialog.m_parent = projectFolder;
            dialog.m_projectMode = 1;
            // The typed name is taken from the field, because OnOK has by then put the full path
            // into m_name.
            return dialog.exec() == QDialog::Accepted ? FromQString(dialog.NameEdit()->text()) : std::string();
        };
    if (!askListFolder)
        askListFolder = [](QWidget* parent) {
            const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral(u"名簿フォルダを指定します"));
            return folder.isEmpty() ? std::string() : FromLocalPath(folder);
        };
    if (!askCsvFiles)
        askCsvFiles = [](QWidget* parent) {
            const QStringList files = QFileDialog::getOpenFileNames(
                parent, QStringLiteral(u"CSVファイルの選択"), {},
                QStringLiteral(u"CSVﾌｧｲﾙ(*.csv);;すべてのﾌｧｲﾙ(*.*)"));
            std::vector<std::string> paths;
            for (const QString& f : files)
                paths.push_back(FromLocalPath(f));
            return paths;
        };
    if (!askIconFile)
        askIconFile = [](QWidget* parent) {
            const QString file = QFileDialog::getOpenFileName(parent, QStringLiteral(u"プロジェクトアイコンの設定"), {},
                                                              QStringLiteral(u"ｱｲｺﾝﾌｧｲﾙ(*.ico);;all files(*.*)"));
            return file.isEmpty() ? std::string() : FromLocalPath(file);
        };
    if (!openFolder)
        openFolder = [](const std::string& folder) {
            // The folder comes in the program's own path form and is converted before Qt makes a
            // URL of it, the reverse of what FromLocalPath does with the pickers' results.
            OpenUrlWithDesktop(QUrl::fromLocalFile(QString::fromStdString(ToSystemPath(folder))));
        };
}

} // namespace brl
