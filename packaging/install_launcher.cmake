# Run by `cmake --install`: the launcher in bin/ (a link into the bundle, so that the
# running program finds its bundle from its own path) and the desktop entry naming it.
# The prefix is the one given at install time.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${root}/bin")
file(CREATE_LINK ../Quillnest.app/Contents/MacOS/quillnest "${root}/bin/quillnest" SYMBOLIC)
set(launcher "${CMAKE_INSTALL_PREFIX}/bin/quillnest")
configure_file("${CMAKE_CURRENT_LIST_DIR}/quillnest.desktop.in" "${root}/share/applications/quillnest.desktop" @ONLY)
message(STATUS "Installing: ${root}/bin/quillnest, ${root}/share/applications/quillnest.desktop")
