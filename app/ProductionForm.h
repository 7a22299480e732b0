#pragma once
// TProductionForm: the Production window, opened from the main window's Tool menu. It loads a
// production job (checked at once) and shows everything the job writes, offers the ports to run
// on (the system's serial ports and FTDI adapters, and the sockets of a folder of simulated
// chips), and runs the job on the ports checked, one worker per port on threads of their own
// (production/ProductionStation.h). While the run goes it shows a row per adapter, refreshed by a
// timer from the workers' snapshots, and the log file's lines as they come. The GUI thread never
// waits: a file whose lock another program holds (the counter at Load Job, the log at Start) is
// tried again by a timer, the wait said and given up with Stop; it waits on the workers only when
// the window is closed during a run and the user agreed to stop it. The last job loaded is kept
// in the settings file and loaded again when the window is next made.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lang/qt/QtFormComponents.h"
#include "production/ProductionJob.h"
#include "production/ProductionStation.h"

class CMultiLang;
class DeviceCatalogue;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class SimChipFolder;

// What the window needs of the main window, which shares the machine's ports with it.
struct ProductionWindowHost {
    // True while a command of the main window runs on its port.
    std::function<bool()> OperationRunning;
    // A run starts (true) or has ended (false): the main window's chip commands must not reach a
    // port of the run meanwhile.
    std::function<void(bool running)> RunGoing;
    // The clock the chips run on, in kHz (the configuration's): an FTDI adapter keeps SCK slow
    // enough for it.
    std::function<int()> ChipClockKHz;
    // The devices the main window lists, where a job's device is looked up; without it the
    // device files are read for each job.
    std::function<const DeviceCatalogue&()> Devices;
};

class TProductionForm : public QWidget {
    Q_OBJECT
public:
    // lang: the main window's Lang. The controls are built and translated here.
    TProductionForm(CMultiLang& lang, ProductionWindowHost host, QWidget* parent = nullptr);
    ~TProductionForm() override;

    void LoadJobBtnClick();
    void SimSocketsBtnClick();
    void RefreshPortsBtnClick();
    void StartBtnClick();
    void StopBtnClick();
    // Looks at the workers and the log; the timer calls it while a run goes.
    void RefreshStatus();

    // True from Start until every worker has ended.
    bool RunGoing() const;
    // True while Load Job or Start waits for a file that another program holds.
    bool WaitingForLock() const { return Waiting != PendingWait::None; }

    // One row of an adapter in the run.
    struct AdapterRow {
        QLabel* Port = nullptr;
        QLabel* State = nullptr;
        QProgressBar* Progress = nullptr;
        QLabel* Passed = nullptr;
        QLabel* Failed = nullptr;
        QLabel* Stopped = nullptr;
        QLabel* Serial = nullptr;  // the number of the last chip that passed
        QLabel* Sign = nullptr;    // PASS, FAIL or STOP, large, in colour, for the bench
        QLabel* Reason = nullptr;  // why the last chip failed, under the row
    };
    const std::vector<AdapterRow>& Rows() const { return AdapterRows; }

    // Controls, in the order of the form's definition.
    QLabel* JobLbl = nullptr;
    QLineEdit* JobFileEdit = nullptr;
    QPushButton* LoadJobBtn = nullptr;
    QLabel* DeviceLbl = nullptr;
    QLabel* DeviceValue = nullptr;
    QLabel* FilesLbl = nullptr;
    QLabel* FilesValue = nullptr;
    QLabel* SerialLbl = nullptr;
    QLabel* SerialValue = nullptr;
    QLabel* FusesLbl = nullptr;
    QLabel* FusesValue = nullptr;
    QLabel* LockLbl = nullptr;
    QLabel* LockValue = nullptr;
    QLabel* StepsLbl = nullptr;
    QLabel* StepsValue = nullptr;
    QLabel* LogFileLbl = nullptr;
    QLabel* LogFileValue = nullptr;
    QLabel* ProgrammerLbl = nullptr;
    QLabel* ProgrammerValue = nullptr;
    QLabel* ChipClockLbl = nullptr;
    QLabel* ChipClockValue = nullptr;
    QGroupBox* PortsBox = nullptr;
    QListWidget* PortList = nullptr;
    QPushButton* RefreshPortsBtn = nullptr;
    QPushButton* SimSocketsBtn = nullptr;
    QLabel* PortHintLbl = nullptr;  // shown while no port is checked
    QCheckBox* CountChk = nullptr;
    QSpinBox* CountBox = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QLabel* LockWaitLbl = nullptr;  // what Load Job or Start waits for
    QGroupBox* RunBox = nullptr;
    QScrollArea* RowsArea = nullptr;
    QLabel* PortHead = nullptr;
    QLabel* StateHead = nullptr;
    QLabel* ProgressHead = nullptr;
    QLabel* PassedHead = nullptr;
    QLabel* FailedHead = nullptr;
    QLabel* StoppedHead = nullptr;
    QLabel* SerialHead = nullptr;
    QLabel* ResultHead = nullptr;
    QLabel* RunEndLbl = nullptr;
    QGroupBox* LogBox = nullptr;
    QPlainTextEdit* LogView = nullptr;
    FileDialogSetting JobOpenDlg;
    FileDialogSetting SimSocketsDlg;

    // How many of the log's last records the window keeps shown.
    static constexpr int LogLinesShown = 500;
    // How often the rows are refreshed while a run goes, in milliseconds.
    static constexpr int RefreshMs = 100;
    // How often a file that another program holds is tried again, in milliseconds.
    static constexpr int LockRetryMs = 250;

protected:
    // While a run goes, asks first: Yes stops it and waits for its workers, No keeps it going.
    void closeEvent(QCloseEvent* event) override;

private:
    enum class PendingWait { None, JobCheck, RunStart };

    void BuildControls();
    void LoadJob(const std::string& file);
    // One try of the job's check, the counter's lock not waited for.
    void TryCheckJob();
    // One try of the run's start, the log's lock not waited for.
    void TryStart();
    void WaitForLock(PendingWait what, const std::string& file);
    void EndLockWait();
    void ShowJob();
    // The configuration's chip clock, which the run goes with.
    void ShowChipClock();
    void FillPortList();
    bool AnyPortChecked() const;
    // The controls that set up a run work only while none goes.
    void SetRunControls(bool running);
    void MakeRows();
    void ShowRow(std::size_t index);
    // Shows the log's records that are new since it was last read, keeping the operator's
    // scroll position, or the newest line where the view was at its end.
    void ShowLogTail();
    // The run has ended: its end said, the main window's commands given back.
    void RunEnded();
    std::string Translate(const std::string& english);

    CMultiLang& Lang;
    ProductionWindowHost Host;
    std::unique_ptr<QtFormComponents> Components;
    std::optional<ProductionJob> Job;
    std::string JobFile;  // as chosen; the check tried again while it waits
    std::unique_ptr<SimChipFolder> Sockets;
    // The run; kept after it ended, so that its rows and end stay shown.
    std::unique_ptr<ProductionStation> Station;
    bool EndShown = true;
    // A start that waits for the log: its station (not started) and lines.
    std::unique_ptr<ProductionStation> PendingStation;
    std::vector<WorkerLine> PendingLines;
    std::optional<int> PendingCount;
    PendingWait Waiting = PendingWait::None;
    std::vector<AdapterRow> AdapterRows;
    QWidget* RowsWidget = nullptr;
    QGridLayout* RowsGrid = nullptr;
    QTimer* Timer = nullptr;
    QTimer* RetryTimer = nullptr;
    // How far the log file was read, in bytes; -1 before it was.
    long long LogReadTo = -1;
    // The folder sockets were last chosen in.
    std::string SocketsFolder;
};
