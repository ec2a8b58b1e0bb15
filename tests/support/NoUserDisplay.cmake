# Read by ctest before it runs the tests of a folder: the tests start without
# the user's X display (see tests/CMakeLists.txt).
unset(ENV{DISPLAY})
unset(ENV{XAUTHORITY})
