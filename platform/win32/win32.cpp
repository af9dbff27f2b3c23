namespace win32 {}
