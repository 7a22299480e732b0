#pragma once
// TProductionForm: the Production window, opened from the main window's Tool menu. It loads a
// production job (checked at once), offers the ports to run on (the system's serial ports and
// FTDI adapters, and the sockets of a folder of simulated chips), and runs the job on the ports
// checked, one worker per port on threads of its own (commands/ProductionStation.h). While the
// run goes it shows a row per adapter, refreshed by a timer from the workers' snapshots, and
// the log file's last lines; the GUI thread never waits on a worker but when the window is
// closed during a run and the user agreed to stop it.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "production/ProductionJob.h"
#include "lang/qt/QtFormComponents.h"

class CMultiLang;
class DeviceCatalogue;
class ProductionStation;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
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

    // One row of an adapter in the run.
    struct AdapterRow {
        QLabel* Port = nullptr;
        QLabel* State = nullptr;
        QProgressBar* Progress = nullptr;
        QLabel* Passed = nullptr;
        QLabel* Failed = nullptr;
        QLabel* Serial = nullptr;
        QLabel* Sign = nullptr;  // PASS or FAIL, large, in colour, for the bench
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
    QGroupBox* PortsBox = nullptr;
    QListWidget* PortList = nullptr;
    QPushButton* RefreshPortsBtn = nullptr;
    QPushButton* SimSocketsBtn = nullptr;
    QCheckBox* CountChk = nullptr;
    QSpinBox* CountBox = nullptr;
    QPushButton* StartBtn = nullptr;
    QPushButton* StopBtn = nullptr;
    QGroupBox* RunBox = nullptr;
    QLabel* PortHead = nullptr;
    QLabel* StateHead = nullptr;
    QLabel* ProgressHead = nullptr;
    QLabel* PassedHead = nullptr;
    QLabel* FailedHead = nullptr;
    QLabel* SerialHead = nullptr;
    QLabel* ResultHead = nullptr;
    QLabel* RunEndLbl = nullptr;
    QGroupBox* LogBox = nullptr;
    QPlainTextEdit* LogView = nullptr;
    FileDialogSetting JobOpenDlg;
    FileDialogSetting SimSocketsDlg;

    // How many of the log's last records the window shows.
    static constexpr int LogLinesShown = 10;
    // How often the rows are refreshed while a run goes, in milliseconds.
    static constexpr int RefreshMs = 100;

protected:
    // While a run goes, asks first: Yes stops it and waits for its workers, No keeps it going.
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ShowJob();
    void FillPortList();
    // The controls that set up a run work only while none goes.
    void SetRunControls(bool running);
    void MakeRows();
    void ShowRow(std::size_t index);
    // Re-reads the log's last lines when the file has grown.
    void ShowLogTail();
    // The run has ended: its end said, the main window's commands given back.
    void RunEnded();
    std::string Translate(const std::string& english);

    CMultiLang& Lang;
    ProductionWindowHost Host;
    std::unique_ptr<QtFormComponents> Components;
    std::optional<ProductionJob> Job;
    std::unique_ptr<SimChipFolder> Sockets;
    // The run; kept after it ended, so that its rows and end stay shown.
    std::unique_ptr<ProductionStation> Station;
    bool EndShown = true;
    std::vector<AdapterRow> AdapterRows;
    QGridLayout* RowsGrid = nullptr;
    QTimer* Timer = nullptr;
    // The log file's size when its lines were last read; -1 for none read.
    long long LogSizeShown = -1;
};
