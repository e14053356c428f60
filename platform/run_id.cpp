// The name of this run.
#include "platform/run_id.h"

#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <random>

namespace brl {

namespace {

// 0 not drawn, 1 being drawn, 2 ready. A forked process is another run: it draws anew.
std::atomic<int> g_state{0};
char g_id[9];

void ForgetInChild()
{
    // Also frees a child forked while another thread was drawing: with the state left at 1, its
    // wait for 2 would never end.
    g_state.store(0);
}

} // namespace

std::string ThisRunId()
{
    static const bool watched = [] {
        pthread_atfork(nullptr, nullptr, ForgetInChild);
        return true;
    }();
    (void)watched;
    int state = g_state.load();
    if (state != 2) {
        // Drawn before the state is claimed: if random_device throws, the state stays 0 and a
        // later call can draw.
        std::random_device random;
        const unsigned id = static_cast<unsigned>(random());
        state = 0;
        // One thread moves 0 to 1 and writes g_id; the others drop their number and wait for 2.
        if (g_state.compare_exchange_strong(state, 1)) {
            std::snprintf(g_id, sizeof g_id, "%08x", id);
            g_state.store(2);
        }
        while (g_state.load() != 2) {
        }
    }
    return std::string(g_id, 8);
}

std::string RunOwnName(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::string id = "-" + ThisRunId();
    // ".rc" gives ".rc-<id>", while "a.b.c" gives "a.b-<id>.c".
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + id;
    return std::string(name.substr(0, dot)) + id + std::string(name.substr(dot));
}

} // namespace brl
