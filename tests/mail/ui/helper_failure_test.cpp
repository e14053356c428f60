// A page's helper process that ends abnormally is told to the program, whatever status the
// engine reports it with; a normal end is not.
#include "mail/ui/mail_web_view.h"

#include "tests/support/test_env.h"

#include <QMetaMethod>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace brl {
namespace {

TEST(HelperFailure, EveryAbnormalEndIsToldAlsoOneTheEngineGivesAStatusOutsideItsOwnList)
{
    test::TempHome home;
    int told = 0;
    SetRenderProcessFailureHandler([&] { ++told; });
    {
        MailWebView view;
        view.MakePageNow();
        auto* engine = qobject_cast<QWebEngineView*>(view.EngineWidget());
        ASSERT_NE(engine, nullptr);
        QWebEnginePage* page = engine->page();
        // The signal as the engine sends it: the status is the number its helper's end gave.
        const int signal = QMetaMethod::fromSignal(&QWebEnginePage::renderProcessTerminated).methodIndex() -
                           QWebEnginePage::staticMetaObject.methodOffset();
        const struct {
            int status;
            int told;
        } cases[] = {
            {QWebEnginePage::NormalTerminationStatus, 0},
            {QWebEnginePage::AbnormalTerminationStatus, 1},
            {QWebEnginePage::CrashedTerminationStatus, 1},
            {QWebEnginePage::KilledTerminationStatus, 1},
            {-1, 1}, // a helper that could not be started at all
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.status);
            told = 0;
            int status = c.status;
            int exitCode = 127;
            void* arguments[] = {nullptr, &status, &exitCode};
            QMetaObject::activate(page, &QWebEnginePage::staticMetaObject, signal, arguments);
            EXPECT_EQ(told, c.told);
        }
    }
    SetRenderProcessFailureHandler({});
}

} // namespace
} // namespace brl
