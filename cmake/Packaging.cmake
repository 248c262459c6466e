# Installing and packaging: the show, the capture tool and the two benchmarks go to bin/
# under any prefix (their music, model and texture travel inside them); `make package`
# builds a Debian package of them whose dependencies are the Debian runtime packages of the
# libraries they link and the font they draw with.
include(GNUInstallDirs)

foreach(program glowroom glowroom-capture glowroom-bench glowroom-framebench)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glowroom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Glowroom developers <glowroom@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "A real-time ray-traced audiovisual show on the processor, with its capture tool")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libc6, libstdc++6, libgcc-s1, libsdl2-2.0-0, libembree3-3, libtbb12, libfreetype6, \
libfontconfig1, libpng16-16, libbenchmark1debian, fonts-ipafont-mincho")
# The capture tool encodes videos with ffmpeg and checks them with ffprobe; stills need neither.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg")
include(CPack)
