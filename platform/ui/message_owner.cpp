// The window a message box belongs to.
#include "platform/ui/message_owner.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace brl {

namespace {

struct NamedOwner {
    QPointer<QWidget> window;
    // The modal window that ran when the owner was named: one opened later asks for itself.
    QPointer<QWidget> modal;
};

// Only the window's thread names owners and shows boxes.
std::vector<NamedOwner>& Named()
{
    static std::vector<NamedOwner> named;
    return named;
}

QWidget* Shown(QWidget* window)
{
    return window && window->isVisible() ? window : nullptr;
}

} // namespace

MessageOwner::MessageOwner(QWidget* window)
{
    Named().push_back({window ? window->window() : nullptr, QApplication::activeModalWidget()});
}

MessageOwner::~MessageOwner()
{
    Named().pop_back();
}

QWidget* MessageBoxOwner(QWidget* fallback, bool byWindowThread)
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!Named().empty()) {
        const NamedOwner& last = Named().back();
        if (QWidget* named = Shown(last.window); named && last.modal == modal)
            return named;
    }
    if (QWidget* shown = Shown(modal))
        return shown;
    if (byWindowThread)
        if (QWidget* active = Shown(QApplication::activeWindow()))
            return active;
    return Shown(fallback);
}

} // namespace brl
