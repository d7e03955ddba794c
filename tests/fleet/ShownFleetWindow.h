// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "fleet/FleetGridModel.h"
#include "fleet/FormMain.h"
#include "frame/FormMsg.h"
#include "service/ApiUrl.h"
#include "service/Company.h"
#include "service/Portal.h"
#include "tests/support/GuiTestEnv.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zentra::test {

// Shows the window and waits for the fleet load that follows its showing.
inline void ShowAndLoad(TFormMain& form) {
    QSignalSpy loaded(&form, &TFormMain::fleetLoaded);
    form.show();
    ASSERT_TRUE(loaded.wait(30000)) << "the fleet load never ended";
}

// A halvek-server of its own, the demo account logged in, and the fleet
// window shown with the fleet loaded; boxes are recorded, not shown.
class ShownFleetWindow : public ::testing::Test {
protected:
    void Open(const std::vector<std::string>& serverArgs) {
        // No settings of an earlier test (a sort, quick filters) narrow
        // the grid.
        ResetFiles();
        server = std::make_unique<ServerProcess>(serverArgs);
        core.fleet.logOut();
        Halvek::SetApiBaseUrl(server->apiUrl());
        Halvek::SetPortalBaseUrl(server->portalUrl());
        ASSERT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
        form = std::make_unique<TFormMain>(core.fleet);
        form->resize(1259, 783);
        ShowAndLoad(*form);
    }
    void TearDown() override {
        form.reset();
        core.fleet.logOut();
    }
    QString Cell(int row, int column) const { return form->gridModel()->cell(row, column); }
    // The grid row showing a plate, or -1.
    int Row(const QString& plate) const {
        for (int row = 0; row < form->gridModel()->rowCount(); ++row) {
            if (Cell(row, 0) == plate) {
                return row;
            }
        }
        return -1;
    }

    std::unique_ptr<ServerProcess> server;
    MsgRecorder messages;
    std::unique_ptr<TFormMain> form;
};

} // namespace zentra::test
