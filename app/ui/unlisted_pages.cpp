// The two settings pages that the page list leaves out: operation customisation and the
// web-directory search options. They are built whole so their settings have one editor.
#include "app/ui/settings_pages.h"

#include "platform/codec.h"
#include "platform/format.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/sjis_literal.h"
#include "webdir/web_search_bases.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <charconv>

// Each row gives a control id, its bit in m_bpFlag, and whether the bit is stored inverted. 1703
// is the inverted one: its box is ticked while 0x20000000 is clear. The radio buttons of a group
// have a bit each, except 1293, which has no row because it stands for 0x8 being clear.
const CMailDet::Option CMailDet::kOptions[] = {
    {1705, 0x40000000u, false}, {1703, 0x20000000u, true}, {1702, 0x100, false},    {1701, 0x80, false},
    {488, 0x200, false},        {1023, 0x1000, false},     {1026, 0x2000, false},   {1089, 0x40000, false},
    {1060, 0x100000, false},    {1073, 0x200000, false},   {1061, 0x80000, false},  {490, 0x8, false},
};

void CMailDet::OnInitDialog()
{
    m_initialised = 1;
    const unsigned flags = static_cast<unsigned>(m_context.m_state.m_settings.m_bpFlag);
    auto* top = new QVBoxLayout(this);
    // Registering each button under its id is what lets the table loop below and OnOK find it
    // again through ControlAs.
    auto check = [this, top](int id, const char16_t* text) {
        top->addWidget(Register(id, new QCheckBox(QString::fromUtf16(text), this)));
    };
    check(1705, u"ごみ箱、迷惑メール、バックアップメール削除時に\n確認ダイアログを出さない(&N)");
    check(1703, u"メール送信ダイアログのオートコンプリートを有効にする(&U)");
    check(1702, u"終了時タスクトレイにしまう(&T)");
    check(1701, u"未読ボタンのフォルダ変更時に確認ダイアログを出力しない(&C)");
    auto group = [this, top](const char16_t* title, std::initializer_list<std::pair<int, const char16_t*>> radios) {
        // The radio buttons are children of their own box, since Qt makes radio buttons exclusive
        // among siblings; with the page as parent, all three groups would act as one.
        auto* box = new QGroupBox(QString::fromUtf16(title), this);
        auto* layout = new QVBoxLayout(box);
        for (const auto& [id, text] : radios)
            layout->addWidget(Register(id, new QRadioButton(QString::fromUtf16(text), box)));
        top->addWidget(box);
    };
    group(u"一覧リストの日付項目の並び変え", {{488, u"昇順/降順"}, {1023, u"昇順のみ"}, {1026, u"降順のみ"}});
    group(u"メール一覧をダブルクリックしたときの機能",
          {{1089, u"そのメールを全画面表示(&D)"}, {1060, u"そのメールに返信(&R)"},
           {1073, u"そのメールを全員に返信(&L)"}, {1061, u"そのメールを削除(&X)"}});
    group(u"宛先リストをダブルクリックしたときの機能", {{1293, u"宛先へメール送信(&S)"}, {490, u"宛先の編集(&E)"}});
    // Rows are applied in table order, so if the stored word has two bits of one group set, the
    // later row wins: with 0x200 and 0x1000 both set, 1023 ends up selected.
    for (const Option& o : kOptions) {
        const bool set = (flags & o.bit) != 0;
        if (auto* button = ControlAs<QAbstractButton>(o.id))
            button->setChecked(set != o.inverted);
    }
    // 1293 is chosen when 0x8 is clear, the opposite of 490, so one of the two is selected
    // whatever the stored word holds.
    ControlAs<QAbstractButton>(1293)->setChecked(!(flags & 0x8));
    top->addStretch(1);
}

void CMailDet::OnOK()
{
    // Starting from the stored word keeps the bits that have no row in kOptions.
    unsigned flags = static_cast<unsigned>(m_context.m_state.m_settings.m_bpFlag);
    for (const Option& o : kOptions) {
        const bool checked = ControlAs<QAbstractButton>(o.id)->isChecked();
        // The same test as in OnInitDialog, turned round: ticking 1703 gives true != true, so its
        // bit is cleared. Unselected radio buttons have their bits cleared too, which leaves at
        // most one bit per group.
        flags = checked != o.inverted ? (flags | o.bit) : (flags & ~o.bit);
    }
    m_context.m_state.m_settings.m_bpFlag = static_cast<int>(flags);
}

namespace {

// The slider has 100 steps over this range, so one step is 25 ms and the default of 1500 sits at
// step 60.
constexpr int kIntervalMax = 2500;
constexpr int kIntervalDefault = 1500;

// "address:port" with a port of 1-65535, or empty.
bool IsValidProxy(const std::string& proxy)
{
    // Empty is valid and means that no proxy is given.
    if (proxy.empty())
        return true;
    // The last colon splits off the port; a colon at the start means the address is missing. The
    // address itself is not examined further.
    const auto colon = proxy.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    int port = 0;
    const char* begin = proxy.data() + colon + 1;
    const char* end = proxy.data() + proxy.size();
    // The whole rest must be a number: "8080x" stops before the end, "70000" parses but fails the
    // range, and an empty port fails to parse.
    const auto [p, ec] = std::from_chars(begin, end, port);
    return ec == std::errc() && p == end && begin != end && port >= 1 && port <= 65535;
}

} // namespace

void CSetITown::OnInitDialog()
{
    m_initialised = 1;
    const brl::MainSettings& s = m_context.m_state.m_settings;
    auto* top = new QVBoxLayout(this);
    // The texts run parallel to kIdFlags and kFlagBits, so all three must keep the same order.
    const char16_t* texts[6] = {u"検索開始ページをWEB表示する(高速モード)(&N)", u"ホームページを検索する(&H)",
                                u"プロキシサーバーを使用する(&X)", u"検索方法をキーワード方式にする(&K)",
                                u"検索ページの他地域(ここもチェック項目)を対象外にする(&O)",
                                u"検索アイテムのエラー検査を行わない(&E)"};
    for (int i = 0; i < 6; ++i) {
        auto* box = Register(kIdFlags[i], new QCheckBox(QString::fromUtf16(texts[i]), this));
        box->setChecked(s.m_bpFlag2 & kFlagBits[i]);
        top->addWidget(box);
    }
    top->addWidget(new QLabel(QStringLiteral(u"タウンページ読み込み時間間隔"), this));
    auto* sliderRow = new QHBoxLayout;
    sliderRow->addWidget(new QLabel(QStringLiteral(u"0"), this));
    auto* slider = Register(kIdInterval, new QSlider(Qt::Horizontal, this));
    slider->setRange(0, 100);
    // A stored value outside 0-2500 is replaced by the default, not clamped to the nearer end.
    const int interval = s.m_itInterval >= 0 && s.m_itInterval <= kIntervalMax ? s.m_itInterval : kIntervalDefault;
    // Integer division rounds down to a step: 1510 shows as 60, and OnOK then stores 1500 even if
    // the slider was not touched.
    slider->setValue(interval * 100 / kIntervalMax);
    sliderRow->addWidget(slider, 1);
    sliderRow->addWidget(new QLabel(QStringLiteral(u"2500(ミリ秒)"), this));
    top->addLayout(sliderRow);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral(u"IPｱﾄﾞﾚｽ：ﾎﾟｰﾄ番号"), this), 0, 0);
    grid->addWidget(Register(kIdProxy, new QLineEdit(brl::ToQString(s.m_proxy), this)), 0, 1);
    // The search bases have a store of their own, apart from m_settings, and are read and written
    // as a whole set.
    const brl::WebSearchBases bases = brl::LoadWebSearchBases();
    for (int i = 0; i < brl::kWebSearchBaseCount; ++i) {
        grid->addWidget(new QLabel(brl::ToQString(brl::kWebSearchBaseKeys[i]), this), i + 1, 0);
        grid->addWidget(Register(kIdBase + i, new QLineEdit(brl::ToQString(bases[i]), this)), i + 1, 1);
    }
    top->addLayout(grid);
    top->addStretch(1);
}

void CSetITown::OnOK()
{
    brl::MainSettings& s = m_context.m_state.m_settings;
    for (int i = 0; i < 6; ++i)
        s.m_bpFlag2 = ControlAs<QCheckBox>(kIdFlags[i])->isChecked() ? (s.m_bpFlag2 | kFlagBits[i])
                                                                      : (s.m_bpFlag2 & ~kFlagBits[i]);
    // Multiplying before dividing keeps the steps exact: step 37 becomes 925, which loads as step
    // 37 again.
    s.m_itInterval = ControlAs<QSlider>(kIdInterval)->value() * kIntervalMax / 100;

    const std::string proxy = brl::FromQString(ControlAs<QLineEdit>(kIdProxy)->text().trimmed());
    // A refused proxy leaves the stored one in place, and the rest of the page is still saved.
    if (IsValidProxy(proxy))
        s.m_proxy = proxy;
    else
        brl::ShowMessage("プロキシの指定が正しくありません。「IPｱﾄﾞﾚｽ：ﾎﾟｰﾄ番号」の形で入力してください"_sj,
                         brl::MB_ICONWARNING);

    // Loading the stored set first means that a field refused below keeps its previous address
    // when the set is saved. Each refused field brings its own message.
    brl::WebSearchBases bases = brl::LoadWebSearchBases();
    for (int i = 0; i < brl::kWebSearchBaseCount; ++i) {
        const std::string typed = brl::FromQString(ControlAs<QLineEdit>(kIdBase + i)->text().trimmed());
        if (brl::IsWebSearchBase(typed))
            bases[i] = typed;
        else
            brl::ShowMessage(brl::Format("%sにはhttp://またはhttps://で始まるアドレスを入力してください"_sj,
                                         brl::kWebSearchBaseKeys[i]),
                             brl::MB_ICONWARNING);
    }
    brl::SaveWebSearchBases(bases);
}
