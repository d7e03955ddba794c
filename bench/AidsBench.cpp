// SPDX-License-Identifier: Apache-2.0
#include "aids/FormArea.h"
#include "frame/CompanionEdit.h"
#include "frame/Platform.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

// The region picker on the offscreen platform: building its 425 nodes and
// showing it (the editor does both for every use), and rebuilding the field
// after the root was ticked, the largest toggle there is.
namespace {

void BM_CreateAndShowPicker(benchmark::State& state) {
    for (auto _ : state) {
        TFormArea form;
        form.txt_area->setText(QStringLiteral("河北省,兴安盟"));
        form.show();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(form.tree->topLevelItemCount());
    }
}
BENCHMARK(BM_CreateAndShowPicker)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildFieldAfterRoot(benchmark::State& state) {
    TFormArea form;
    form.show();
    QCoreApplication::processEvents();
    // Ticked through the tree's model, as a click does: every node follows.
    form.rootNode()->setCheckState(0, Qt::Checked);
    for (auto _ : state) {
        form.treeStateChange(form.rootNode());
        form.treeMouseUp();
    }
    if (form.txt_area->text() != QStringLiteral("全国")) {
        state.SkipWithError("the field does not read 全国");
    }
}
BENCHMARK(BM_RebuildFieldAfterRoot)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What the user waits for on a click on the root: all 425 nodes follow the
// toggle, the field is rebuilt and the tree repainted. Ticks and unticks in
// turn.
void BM_ToggleRootAndRebuild(benchmark::State& state) {
    TFormArea form;
    form.show();
    QCoreApplication::processEvents();
    bool tick = true;
    for (auto _ : state) {
        form.rootNode()->setCheckState(0, tick ? Qt::Checked : Qt::Unchecked);
        form.treeMouseUp();
        QCoreApplication::processEvents();
        tick = !tick;
    }
}
BENCHMARK(BM_ToggleRootAndRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetupFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
