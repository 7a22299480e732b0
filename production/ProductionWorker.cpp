#include "production/ProductionWorker.h"

#include "commands/CommandOutcome.h"
#include "commands/Commands.h"
#include "commands/FuseCommands.h"
#include "commands/FuseText.h"
#include "commands/OutcomeText.h"
#include "commands/SignatureAtStart.h"
#include "chip/ChipAccess.h"
#include "chip/OpenProgrammer.h"
#include "commands/ReadBack.h"
#include "platform/Clock.h"

namespace {

constexpr const char* FusesNotReadMessage = "The fuses could not be read";
constexpr const char* LockBitsErrorMessage = "Lock Bits Error";

std::array<std::uint8_t, 3> SignatureBytes(std::uint32_t signature) {
    return {static_cast<std::uint8_t>(signature), static_cast<std::uint8_t>(signature >> 8),
            static_cast<std::uint8_t>(signature >> 16)};
}

// The Program command as the job asks for it: the fuses and lock bits are written after it,
// with a read-back each, and no question is asked (the job is the confirmation).
ProgramSettings JobSettings(const ProductionJob& job) {
    ProgramSettings settings;
    settings.Signature = true;
    settings.ChipErase = job.Erase;
    settings.BankCheck = job.BlankCheck;
    settings.WriteProg = job.WriteCode;
    settings.WriteData = job.WriteEeprom;
    settings.Verify = job.Verify;
    settings.WriteFuse = false;
    settings.Protect = false;
    settings.FastTransfers = true;
    return settings;
}

}  // namespace

ProductionWorker::ProductionWorker(ProductionRun& run, WorkerLine line)
    : ProgrammerHost(OwnSession),
      TheRun(run),
      Line(std::move(line)),
      Settings(JobSettings(run.Job())),
      Device(run.Job().Device),
      FuseBits(run.Job().FuseBits),
      CodeImage(static_cast<std::size_t>(Device.CodeMemory), 0xFF),
      DataImage(static_cast<std::size_t>(Device.DataMemory), 0xFF),
      OwnSession(Device, FuseBits, CodeImage, DataImage, Line.ChipClock) {
    ProgrammerEnvironment environment;
    environment.FixedLine = Line.Backend;
    environment.SessionClock = Line.ChipClock;
    OwnProgrammer = OpenProgrammer(ImpliedProgrammerKind(Line.Port), Line.Port, OwnSession, environment);
}

ProductionWorker::~ProductionWorker() {
    // Every look and every chip lets the chip go; this only makes sure of it before the
    // programmer goes, whatever ended the worker.
    OwnProgrammer.reset();
}

void ProductionWorker::SetState(WorkerState state) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.State = state;
}

WorkerStatus ProductionWorker::Status() const {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    return Shown;
}

void ProductionWorker::SetProgLbl(const std::string& text) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.Step = text;
}

void ProductionWorker::SetModeLbl(const std::string& text) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.Step = text;
}

void ProductionWorker::SetProgBarMax(int maximum) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.ProgressMax = maximum;
}

void ProductionWorker::SetProgBarPosition(int position) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.Progress = position;
}

bool ProductionWorker::AdapterFailed() const {
    const LinkTrouble trouble = LastLinkDiagnosis.Trouble;
    return trouble == LinkTrouble::PortNotOpened || trouble == LinkTrouble::LineFailed || Session().Chip().Failed();
}

void ProductionWorker::PauseBetweenLooks() { RealTimeClock().SleepMs(ChipPollPauseMs); }

ProductionWorker::Presence ProductionWorker::LookForChip(std::optional<std::uint32_t>& signature) {
    ForgetLastCommand();
    // A look that a stop cut short tells nothing of the socket. A chip that still runs on its
    // factory clock is found at that clock's rate.
    Looking = true;
    signature = ReadSignatureAtStart(*this);
    Looking = false;
    if (StopRequested()) return Presence::Stopped;
    if (AdapterFailed()) return Presence::AdapterLost;
    // Another device in the socket is no chip of this job: it is left alone.
    if (!signature || *signature != static_cast<std::uint32_t>(Device.Signature)) return Presence::NoChip;
    return Presence::Chip;
}

bool ProductionWorker::WaitForChip(std::uint32_t& signature) {
    SetState(WorkerState::WaitingForChip);
    for (;;) {
        if (TheRun.Ended()) return false;
        std::optional<std::uint32_t> read;
        switch (LookForChip(read)) {
        case Presence::Chip:
            signature = *read;
            return true;
        case Presence::AdapterLost: {
            const std::lock_guard<std::mutex> lock(StatusTurn);
            Shown.State = WorkerState::AdapterLost;
            Shown.LastFailure = DiagnosisMessage(LastLinkDiagnosis);
            return false;
        }
        case Presence::Stopped:
            return false;
        case Presence::NoChip:
            PauseBetweenLooks();
            break;
        }
    }
}

bool ProductionWorker::SameChipAsLast() {
    const std::optional<JobSerialSettings>& serial = TheRun.Job().SerialNumber;
    if (!serial || LastSerialBytes.empty()) return true;
    const SerialNumberPlace& place = serial->Place;
    ForgetLastCommand();
    Looking = true;
    std::vector<std::uint8_t> held(LastSerialBytes.size());
    const Outcome read = Session().Chip().ReadBytes(*this, place.Memory == SerialMemory::Code ? Memory::Code : Memory::Data,
                                                    static_cast<std::uint32_t>(place.Address), held.data(),
                                                    static_cast<int>(held.size()));
    Looking = false;
    return read != Outcome::Done || held == LastSerialBytes;
}

void ProductionWorker::WaitForRemoval() {
    SetState(WorkerState::WaitingForRemoval);
    for (;;) {
        if (TheRun.Ended()) return;
        PauseBetweenLooks();
        std::optional<std::uint32_t> read;
        switch (LookForChip(read)) {
        case Presence::Chip:
            // A chip swapped for the next one between two looks is taken as the next one.
            if (!SameChipAsLast() && !AdapterFailed()) return;
            break;
        case Presence::AdapterLost: {
            const std::lock_guard<std::mutex> lock(StatusTurn);
            Shown.State = WorkerState::AdapterLost;
            Shown.LastFailure = DiagnosisMessage(LastLinkDiagnosis);
            return;
        }
        case Presence::NoChip:
        case Presence::Stopped:
            return;
        }
    }
}

void ProductionWorker::ProgramChip(std::uint32_t signature) {
    const ProductionJob& job = TheRun.Job();
    Clock& chipTime = Session().Time();
    const std::int64_t started = chipTime.NowMicroseconds();
    SetState(WorkerState::Programming);

    const ProductionRun::Serial serial = TheRun.ReserveSerial();
    if (!serial.Reserved) {
        // The run ended for want of a number: this chip was not touched.
        TheRun.EndChip(false, false);
        return;
    }
    ForgetLastCommand();
    ProductionLogEntry entry;
    entry.Port = Line.Port;
    entry.Device = job.DeviceName;
    entry.Signature = SignatureBytes(signature);
    entry.SerialNumber = serial.Number;

    ChipImages images = ImagesForChip(job, serial.Number);
    std::copy(images.Code.begin(), images.Code.end(), CodeImage.begin());
    std::copy(images.Eeprom.begin(), images.Eeprom.end(), DataImage.begin());
    LastSerialBytes.clear();
    if (job.SerialNumber && serial.Number) {
        const SerialNumberPlace& place = job.SerialNumber->Place;
        const std::vector<std::uint8_t>& image = place.Memory == SerialMemory::Code ? CodeImage : DataImage;
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(place.Address);
        LastSerialBytes.assign(first, first + place.Width);
    }
    if (job.WriteCode) entry.CodeCrc = ImageCrc32(CodeImage);
    if (job.WriteEeprom) entry.EepromCrc = ImageCrc32(DataImage);

    std::string failure;
    std::array<std::optional<std::uint8_t>, 3> fuses{};
    if (JobNeedsChipFuses(job)) {
        const ChipFusesResult chipFuses = ReadChipFuses(*this);
        if (chipFuses.Read)
            fuses = JobFuseValues(job, chipFuses.Values);
        else
            failure = FusesNotReadMessage;
    } else {
        fuses = JobFuseValues(job, {0xFF, 0xFF, 0xFF});
    }
    if (failure.empty()) {
        const CommandOutcome outcome = ProgramCommand(*this);
        if (!outcome.Succeeded) failure = outcome.Message;
    }
    for (int fuse = 0; fuse < 3 && failure.empty(); ++fuse) {
        if (fuses[static_cast<std::size_t>(fuse)] &&
            WriteOneFuse(*this, *fuses[static_cast<std::size_t>(fuse)], fuse).Outcome != FuseWriteOutcome::Written)
            failure = FuseWriteErrorMessage;
    }
    if (failure.empty() && job.LockLevel && !WriteLockLevel(*this, *job.LockLevel).Taken)
        failure = LockBitsErrorMessage;

    // What the chip holds, as far as it can still be read: a stopped chip is let go at once.
    if (!StopRequested()) {
        const ChipFusesResult back = ReadChipFuses(*this);
        for (int fuse = 0; back.Read && fuse < back.Count; ++fuse)
            entry.Fuses[static_cast<std::size_t>(fuse)] = back.Values[static_cast<std::size_t>(fuse)];
        if (!StopRequested()) entry.Lock = ReadLockBits(*this);
    }

    if (StopRequested()) {
        entry.Result = ChipResult::Stopped;
        entry.Failure = StoppedMessage;
    } else if (failure.empty()) {
        entry.Result = ChipResult::Pass;
    } else {
        entry.Result = ChipResult::Fail;
        const std::string diagnosis = DiagnosisMessage(LastLinkDiagnosis);
        entry.Failure = diagnosis.empty() ? failure : failure + ": " + diagnosis;
    }
    entry.Milliseconds = (chipTime.NowMicroseconds() - started) / 1000;
    // The log's time is the calendar's, whatever clock the chip's time passed on.
    entry.UtcSeconds = RealTimeClock().CalendarSeconds();
    if (const std::optional<ProductionProblem> problem = TheRun.Log().Append(entry))
        TheRun.End(RunEnd::LogFailed, *problem);
    TheRun.EndChip(true, entry.Result == ChipResult::Pass);

    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.LastResult = entry.Result;
    Shown.LastSerial = entry.SerialNumber;
    Shown.LastFailure = entry.Failure;
    (entry.Result == ChipResult::Pass ? Shown.Passed : Shown.Failed) += 1;
}

void ProductionWorker::Run() {
    for (;;) {
        std::uint32_t signature = 0;
        if (!WaitForChip(signature)) break;
        if (!TheRun.StartChip()) break;
        ProgramChip(signature);
        if (AdapterFailed()) {
            const std::lock_guard<std::mutex> lock(StatusTurn);
            Shown.State = WorkerState::AdapterLost;
            return;
        }
        WaitForRemoval();
        if (Status().State == WorkerState::AdapterLost) return;
    }
    if (Status().State != WorkerState::AdapterLost) SetState(WorkerState::Finished);
}
