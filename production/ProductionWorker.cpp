#include "production/ProductionWorker.h"

#include "chip/ChipAccess.h"
#include "chip/OpenProgrammer.h"
#include "commands/CommandOutcome.h"
#include "commands/Commands.h"
#include "commands/DeviceDetection.h"
#include "commands/FuseCommands.h"
#include "commands/FuseText.h"
#include "commands/OutcomeText.h"
#include "commands/ReadBack.h"
#include "platform/Clock.h"
#include "production/SocketReads.h"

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

// Whether a programmer that did not reach a chip found the socket empty: the bit-bang line read
// MISO undriven, a programmer with firmware of its own (the USBasp, the Arduino's sketch) or the
// SerialUPDI adapter answered for itself and no chip did.
bool NothingInTheSocket(LinkTrouble trouble) {
    switch (trouble) {
    case LinkTrouble::MisoAlwaysHigh:
    case LinkTrouble::ChipDoesNotAnswer:
    case LinkTrouble::ArduinoChipNoAnswer:
    case LinkTrouble::UpdiNoAnswer: return true;
    default: return false;
    }
}

// What a look that found no chip of the job says: the other device by its name and bytes, or
// that nothing answered (with what the programmer saw, where something answered wrong).
WorkerNotice NoticeOfLook(const ProductionJob& job, const std::optional<std::uint32_t>& signature,
                          const LinkDiagnosis& diagnosis) {
    if (!signature) {
        // Anything but an empty socket is a chip that answers wrong.
        const bool nothingThere = NothingInTheSocket(diagnosis.Trouble);
        return {NoChipAnswersMessage, {}, nothingThere ? std::string() : DiagnosisMessage(diagnosis)};
    }
    const std::string names = KnownDeviceNames(job, *signature);
    if (names.empty()) return {UnknownChipInSocketMessage, {SignatureBytesText(*signature), job.DeviceName}};
    return {OtherDeviceInSocketMessage, {names, SignatureBytesText(*signature), job.DeviceName}};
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
      UserRow(run.Job().UserRow),
      OwnSession(Device, FuseBits, CodeImage, DataImage, Line.ChipClock) {
    // The job's record: a UPDI part's programmer takes its memories and fuses from it, and a
    // kind that cannot reach the device refuses everything.
    OwnSession.Record = &run.Job().Record;
    ProgrammerEnvironment environment;
    environment.FixedLine = Line.Backend;
    environment.SessionClock = Line.ChipClock;
    environment.Baud = Line.Baud;
    environment.SimulatedSocket = Line.Socket.get();
    OwnProgrammer =
        OpenProgrammer(Line.Kind.value_or(ImpliedProgrammerKind(Line.Port)), Line.Port, OwnSession, environment);
}

ProductionWorker::~ProductionWorker() {
    // Every look and every chip lets the chip go; this only makes sure of it before the
    // programmer goes, whatever ended the worker.
    OwnProgrammer.reset();
}

void ProductionWorker::SetState(WorkerState state, WorkerNotice notice) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.State = state;
    Shown.Notice = std::move(notice);
}

void ProductionWorker::SetNotice(WorkerNotice notice) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.Notice = std::move(notice);
}

void ProductionWorker::LoseAdapter(bool keepChipFailure) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.State = WorkerState::AdapterLost;
    Shown.Notice = {};
    if (!keepChipFailure) Shown.LastFailure = DiagnosisMessage(LastLinkDiagnosis);
}

WorkerStatus ProductionWorker::Status() const {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    return Shown;
}

void ProductionWorker::SetProgLbl(const std::string& text) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.Step = text;
    Shown.Memory = text;
}

void ProductionWorker::SetModeLbl(const std::string& text) {
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.Step = text;
    Shown.Mode = text;
    Shown.Memory.clear();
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
    return trouble == LinkTrouble::PortNotOpened || trouble == LinkTrouble::LineFailed ||
           trouble == LinkTrouble::ProgrammerUnplugged || Session().Chip().Failed();
}

void ProductionWorker::PauseBetweenLooks() {
    (Line.LookPauses != nullptr ? *Line.LookPauses : RealTimeClock()).SleepMs(ChipPollPauseMs);
}

ProductionWorker::Presence ProductionWorker::LookForChip() {
    ForgetLastCommand();
    // A look that a stop cut short tells nothing of the socket. A chip that still runs on its
    // factory clock is found at that clock's rate.
    Looking = true;
    const Result<std::uint32_t> signature = ReadSocketSignature(*this);
    Looking = false;
    LookSignature = signature.AsOptional();
    if (StopRequested()) return Presence::Stopped;
    if (AdapterFailed()) return Presence::AdapterLost;
    if (!signature) return signature.Code() == Outcome::ChipLocked ? Presence::LockedChip : Presence::NoChip;
    // Another device in the socket is no chip of this job: it is left alone.
    if (*signature != static_cast<std::uint32_t>(Device.Signature)) return Presence::OtherChip;
    return Presence::Chip;
}

bool ProductionWorker::WaitForChip(bool& foundAtOnce) {
    SetState(WorkerState::WaitingForChip);
    for (bool first = true;; first = false) {
        if (TheRun.Ended()) return false;
        switch (LookForChip()) {
        case Presence::Chip:
            foundAtOnce = first;
            return true;
        case Presence::AdapterLost:
            LoseAdapter();
            return false;
        case Presence::Stopped:
            return false;
        case Presence::NoChip:
        case Presence::OtherChip:
            // Said once for each change, not at every look.
            SetNotice(NoticeOfLook(TheRun.Job(), LookSignature, LastLinkDiagnosis));
            PauseBetweenLooks();
            break;
        case Presence::LockedChip:
            // Neither its device nor its number can be read: it is left alone.
            SetNotice({LockedChipInSocketMessage});
            PauseBetweenLooks();
            break;
        }
    }
}

bool ProductionWorker::EndsTheWorker(Outcome why) {
    if (why == Outcome::Stopped || StopRequested()) return true;
    if (AdapterFailed()) {
        LoseAdapter();
        return true;
    }
    return false;
}

std::optional<std::pair<WorkerNotice, ProductionWorker::HeldChip>> ProductionWorker::ChipToLeave(bool atRunStart) {
    const ProductionJob& job = TheRun.Job();
    const bool leavesItLocked = JobLeavesChipsReadLocked(job);
    if (atRunStart && job.SerialNumber) {
        // A chip left in its socket by an earlier run (a stop and a start) holds a number the
        // log shows as passed, or cannot be read for the lock this job leaves on it.
        ForgetLastCommand();
        Looking = true;
        const Result<std::vector<std::uint8_t>> held = ReadSerialPlace(*this, job.SerialNumber->Place);
        Looking = false;
        if (held) {
            const std::optional<std::uint64_t> number = DecodeSerialNumber(*held, job.SerialNumber->Place.Form);
            const bool cannotTell = leavesItLocked && !Session().Chip().Can().ReadLock;
            if (cannotTell) return std::pair{WorkerNotice{LockedMayBeFinishedMessage}, HeldChip{}};
            if (number && TheRun.PassedEarlier(*number))
                return std::pair{WorkerNotice{PassedEarlierMessage, {std::to_string(*number)}}, HeldChip{*held, false}};
        } else if (EndsTheWorker(held.Code())) {
            return std::pair{WorkerNotice{}, HeldChip{}};
        } else if (held.Code() == Outcome::ChipLocked) {
            // A chip locked by another job holds none of this job's numbers.
            if (leavesItLocked) return std::pair{WorkerNotice{LockedMayBeFinishedMessage}, HeldChip{}};
        } else {
            // A read that failed tells nothing: the chip may be one an earlier run finished.
            return std::pair{WorkerNotice{EmptySocketFirstUnreadMessage}, HeldChip{}};
        }
    }
    if (!job.Erase) {
        // Without an erase a locked chip takes no write: a serial number would be spent on it.
        ForgetLastCommand();
        Looking = true;
        const Result<LockState> lock = Session().Chip().ReadLock(*this);
        Looking = false;
        if (lock && LockForbidsWrites(*lock))
            return std::pair{WorkerNotice{LockedChipNotErasedMessage}, HeldChip{}};
        if (!lock && EndsTheWorker(lock.Code())) return std::pair{WorkerNotice{}, HeldChip{}};
    }
    return std::nullopt;
}

void ProductionWorker::WaitForRemoval(HeldChip held) {
    const std::optional<JobSerialSettings>& serial = TheRun.Job().SerialNumber;
    for (;;) {
        if (TheRun.Ended()) return;
        PauseBetweenLooks();
        switch (LookForChip()) {
        case Presence::NoChip:
        case Presence::OtherChip:
            // The chip is gone: nothing answers, or a chip of another device is in its place.
            return;
        case Presence::Stopped:
            return;
        case Presence::AdapterLost:
            LoseAdapter();
            return;
        case Presence::LockedChip:
            // A chip locked as the job leaves it is still there.
            continue;
        case Presence::Chip:
            break;
        }
        if (held.NeedsEmptySocket || !serial || held.SerialBytes.empty()) continue;
        // A chip swapped for the next one between two looks holds another serial number.
        ForgetLastCommand();
        Looking = true;
        const Result<std::vector<std::uint8_t>> now = ReadSerialPlace(*this, serial->Place);
        Looking = false;
        if (now) {
            if (*now != held.SerialBytes) return;
            continue;
        }
        if (EndsTheWorker(now.Code())) return;
        // Not read: the chip cannot be told from the next one.
        held.NeedsEmptySocket = true;
        SetNotice({now.Code() == Outcome::ChipLocked ? EmptySocketFirstLockedMessage : EmptySocketFirstUnreadMessage});
    }
}

ProductionWorker::HeldChip ProductionWorker::ProgramChip() {
    const ProductionJob& job = TheRun.Job();
    Clock& chipTime = Session().Time();
    const std::int64_t started = chipTime.NowMicroseconds();
    SetState(WorkerState::Programming);
    {
        const std::lock_guard<std::mutex> lock(StatusTurn);
        Shown.Mode.clear();
        Shown.Memory.clear();
        Shown.Step.clear();
        Shown.Progress = Shown.ProgressMax = 0;
    }

    const std::filesystem::path* counter = TheRun.CounterFile();
    const ProductionRun::Serial serial = TheRun.ReserveSerial([this, counter] {
        SetNotice({WaitingForLockMessage, {counter ? counter->string() : std::string()}});
    });
    SetNotice({});
    if (!serial.Reserved) {
        // The run ended for want of a number: this chip was not touched.
        TheRun.EndChip(false, false);
        return {};
    }
    ForgetLastCommand();
    ProductionLogEntry entry;
    entry.Port = Line.Port;
    entry.Device = job.DeviceName;
    if (LookSignature) entry.Signature = SignatureBytes(*LookSignature);
    entry.SerialNumber = serial.Number;

    ChipImages images = ImagesForChip(job, serial.Number);
    std::copy(images.Code.begin(), images.Code.end(), CodeImage.begin());
    std::copy(images.Eeprom.begin(), images.Eeprom.end(), DataImage.begin());
    UserRow = std::move(images.UserRow);
    HeldChip held;
    if (job.SerialNumber && serial.Number) {
        const SerialNumberPlace& place = job.SerialNumber->Place;
        const std::vector<std::uint8_t>& image = place.Memory == SerialMemory::Code     ? CodeImage
                                                 : place.Memory == SerialMemory::Eeprom ? DataImage
                                                                                        : UserRow;
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(place.Address);
        held.SerialBytes.assign(first, first + place.Width);
    }
    if (job.WriteCode) entry.CodeCrc = ImageCrc32(CodeImage);
    if (job.WriteEeprom) entry.EepromCrc = ImageCrc32(DataImage);

    std::string failure;
    // The fuses by their places in the device's list: a classic part's low, high and extended, a
    // UPDI part's by its record.
    std::vector<std::optional<std::uint8_t>> fuses;
    if (JobNeedsChipFuses(job)) {
        const ChipFusesResult chipFuses = ReadChipFuses(*this);
        if (chipFuses.Read)
            fuses = JobFuseWrites(job, chipFuses.Values);
        else
            failure = FusesNotReadMessage;
    } else {
        fuses = JobFuseWrites(job, {0xFF, 0xFF, 0xFF});
    }
    if (failure.empty()) {
        const CommandOutcome outcome = ProgramCommand(*this);
        if (!outcome.Succeeded) failure = outcome.Message;
    }
    // Each written with its guard and read back, in the order of their places.
    for (std::size_t place = 0; place < fuses.size() && failure.empty(); ++place) {
        if (fuses[place] &&
            WriteOneFuse(*this, *fuses[place], static_cast<int>(place)).Outcome != FuseWriteOutcome::Written)
            failure = FuseWriteErrorMessage;
    }
    if (failure.empty() && job.LockLevel && !WriteLockLevel(*this, *job.LockLevel).Taken) failure = LockBitsErrorMessage;

    // What the chip holds, as far as it can still be read: a stopped chip is let go at once.
    // The lock byte is logged whole, as the chip holds it, like the fuses: the classic three
    // fuses of a classic part (a UPDI part's are named, and not logged in their columns), and
    // no lock byte of a chip that a lock keeps from being read.
    if (!StopRequested() && !job.Updi()) {
        const ChipFusesResult back = ReadChipFuses(*this);
        for (int fuse = 0; back.Read && fuse < back.Count; ++fuse)
            entry.Fuses[static_cast<std::size_t>(fuse)] = back.Values[static_cast<std::size_t>(fuse)];
    }
    if (!StopRequested()) {
        if (const Result<LockState> lock = Session().Chip().ReadLock(*this)) entry.Lock = lock->Byte;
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

    // A chip that passed holds its number; one that did not may hold it or not, and one locked
    // against reads shows none: those cannot be told from the next chip.
    WorkerNotice notice;
    if (job.SerialNumber) {
        held.NeedsEmptySocket = entry.Result != ChipResult::Pass || JobLeavesChipsReadLocked(job);
        if (entry.Result != ChipResult::Pass)
            notice = {EmptySocketFirstFailedMessage};
        else if (JobLeavesChipsReadLocked(job))
            notice = {EmptySocketFirstLockedMessage};
    }
    const std::lock_guard<std::mutex> lock(StatusTurn);
    Shown.LastResult = entry.Result;
    Shown.LastSerial = entry.SerialNumber;
    if (entry.Result == ChipResult::Pass) Shown.LastPassedSerial = entry.SerialNumber;
    Shown.LastFailure = entry.Failure;
    switch (entry.Result) {
    case ChipResult::Pass: ++Shown.Passed; break;
    case ChipResult::Fail: ++Shown.Failed; break;
    case ChipResult::Stopped: ++Shown.Stopped; break;
    }
    Shown.State = WorkerState::WaitingForRemoval;
    Shown.Notice = notice;
    return held;
}

void ProductionWorker::Run() {
    bool runStart = true;
    for (;;) {
        bool foundAtOnce = false;
        if (!WaitForChip(foundAtOnce)) break;
        const bool atRunStart = runStart && foundAtOnce;
        runStart = false;
        if (std::optional<std::pair<WorkerNotice, HeldChip>> leave = ChipToLeave(atRunStart)) {
            if (Status().State == WorkerState::AdapterLost) return;
            if (!leave->first) break;  // stopped
            SetState(WorkerState::ChipNotTaken, leave->first);
            WaitForRemoval(std::move(leave->second));
            if (Status().State == WorkerState::AdapterLost) return;
            continue;
        }
        if (!TheRun.StartChip()) break;
        HeldChip held = ProgramChip();
        if (AdapterFailed()) {
            // The chip's line in the log says what failed.
            LoseAdapter(true);
            return;
        }
        if (Status().State != WorkerState::WaitingForRemoval) break;  // the chip was not touched
        WaitForRemoval(std::move(held));
        if (Status().State == WorkerState::AdapterLost) return;
    }
    if (Status().State != WorkerState::AdapterLost) SetState(WorkerState::Finished);
}
