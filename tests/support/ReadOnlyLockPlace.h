#pragma once
// While one exists, lock files open as on a read-only file system: none can be made (EROFS),
// and one that exists opens for reading only. A real read-only mount needs privileges a test
// does not have.
class ReadOnlyLockPlace {
public:
    ReadOnlyLockPlace();
    ~ReadOnlyLockPlace();
    ReadOnlyLockPlace(const ReadOnlyLockPlace&) = delete;
    ReadOnlyLockPlace& operator=(const ReadOnlyLockPlace&) = delete;
};
