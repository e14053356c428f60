// "サーバー巡回": which registered servers take turns during a broadcast, in which order,
// and how many mails each sends before the next takes over.
#pragma once

#include "addrlist/ui/dialog_support.h"
#include "core/server_entry.h"

#include <array>
#include <string>

class QTreeWidget;

class CServerChange : public brl::IdDialog {
public:
    static constexpr int kIdServers = 1003;
    static constexpr int kIdRotation = 1004;
    static constexpr int kIdCount = 1020;
    static constexpr int kIdAdd = 1068;
    static constexpr int kIdUp = 1165;
    static constexpr int kIdDown = 1166;
    static constexpr int kIdDel = 1167;
    static constexpr int kIdSet = 1319;

    // Works on copies; OK writes position and count of the first registered entries back.
    CServerChange(QWidget* parent, brl::ServerTable& servers);

    void OnAdd();
    void OnUp();
    void OnDown();
    void OnDel();
    void OnSet();
    void OnRotationClicked(int row);
    void accept() override;

private:
    void Refill();
    void UpdateButtons();
    void Move(int delta);

    brl::ServerTable& m_servers;
    // By row of the registered-server list; m_entry gives the row's entry index.
    std::array<int, brl::kServerCount> m_entry{};
    std::array<int, brl::kServerCount> m_position{};
    std::array<int, brl::kServerCount> m_count{};
    std::array<bool, brl::kServerCount> m_selectAfterRefill{};
    int m_registered = 0;
    int m_editRow = -1;
    QTreeWidget* m_serverList;
    QTreeWidget* m_rotationList;
};
