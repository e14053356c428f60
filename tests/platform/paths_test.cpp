// Program folders from the environment, and the path helpers.
#include "platform/paths.h"

#include "platform/codec.h"
#include "platform/sjis_literal.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace brl {
namespace {

// Sets (or unsets) one environment variable for the scope of a test.
class EnvScope {
public:
    EnvScope(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into m_old before the change, because the pointer from
        // std::getenv may go stale once setenv or unsetenv runs. A variable that was not set
        // leaves m_old without a value, which stays distinct from one set to an empty string.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Scopes on the same variable may nest: they end in reverse order, so the inner one puts back
    // the outer one's value before the outer one restores the original.
    ~EnvScope()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would run the restore a second time, possibly over a later change.
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

private:
    // Kept as a bare pointer, so the name must outlive the scope; the tests pass string literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(PathsTest, XdgFoldersAreReadAtEachCall)
{
    test::TempHome home;
    EXPECT_EQ(DataHome(), home.DataHome());
    EXPECT_EQ(ConfigHome(), home.ConfigHome());
    EXPECT_EQ(RuntimeDir(), home.Root() + "/runtime");

    // The environment holds the UTF-8 bytes of this source, while the expected paths below are
    // CP932, so the folder functions have to convert what they read.
    EnvScope h("HOME", "/home/ユーザー");
    {
        EnvScope d("XDG_DATA_HOME", "/srv/データ");
        EXPECT_EQ(DataHome(), "/srv/データ"_sj);
    }
    {
        // Unset, empty and relative values all give the default under HOME.
        EnvScope d("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(DataHome(), "/home/ユーザー/.local/share"_sj);
        EnvScope c("XDG_CONFIG_HOME", "");
        EXPECT_EQ(ConfigHome(), "/home/ユーザー/.config"_sj);
        EnvScope c2("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(ConfigHome(), "/home/ユーザー/.config"_sj);
    }
    {
        EnvScope r("XDG_RUNTIME_DIR", nullptr);
        EnvScope t("TMPDIR", "/var/tmp");
        EXPECT_EQ(RuntimeDir(), "/var/tmp");
        // The order of fallback is XDG_RUNTIME_DIR, then TMPDIR, then /tmp. This second scope
        // removes TMPDIR while t is still alive.
        EnvScope t2("TMPDIR", nullptr);
        EXPECT_EQ(RuntimeDir(), "/tmp");
        EXPECT_EQ(SystemTempFolder(), "/tmp");
    }
}

TEST(PathsTest, ProgramFolder)
{
    {
        EnvScope r("BRELVANE_RES_DIR", "/opt/brelvane/res");
        EXPECT_EQ(ProgramFolder(), "/opt/brelvane/res");
    }
    EnvScope r("BRELVANE_RES_DIR", nullptr);
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    // Tied to the name of the test binary: renaming the build target breaks this line.
    EXPECT_EQ(BaseName(exe), "test_platform");
    EXPECT_EQ(ProgramFolder(), ParentPath(exe) + "/res");
}

TEST(PathsTest, JoinParentAndBaseName)
{
    struct Join {
        std::string a, b, joined;
    };
    // One slash ends up at the seam whether the left part, the right part or neither brings it,
    // and an empty part adds none.
    const Join joins[] = {
        {"/data", "Inifile.txt", "/data/Inifile.txt"},
        {"/data/", "Inifile.txt", "/data/Inifile.txt"},
        {"/data", "/Temp", "/data/Temp"},
        {"", "a.txt", "a.txt"},
        {"/data", "", "/data"},
        {"/", "x", "/x"},
        {"表"_sj, "ソ"_sj, "表/ソ"_sj},   // trail bytes '\' stay what they are
    };
    for (const Join& j : joins)
        EXPECT_EQ(JoinPath(j.a, j.b), j.joined) << j.a << " + " << j.b;
    EXPECT_EQ(JoinPath("/d", "Temp", "DD", "x.eml"), "/d/Temp/DD/x.eml");

    struct Split {
        std::string path, parent, base;
    };
    // A trailing slash gives an empty base name, so splitting "/a/b/" and joining "/a/b" with ""
    // yields "/a/b", without the slash. A file directly under the root keeps "/" as its parent.
    const Split splits[] = {
        {"/a/b.txt", "/a", "b.txt"},
        {"/b.txt", "/", "b.txt"},
        {"b.txt", "", "b.txt"},
        {"/a/b/", "/a/b", ""},
        {"/データ/表.txt"_sj, "/データ"_sj, "表.txt"_sj},
    };
    for (const Split& s : splits) {
        EXPECT_EQ(ParentPath(s.path), s.parent) << s.path;
        EXPECT_EQ(BaseName(s.path), s.base) << s.path;
    }
}

} // namespace
} // namespace brl
