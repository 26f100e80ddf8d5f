# What a desktop and man(1) look for, installed with the program: the desktop entry, the icon in
# the hicolor theme, the manual pages and the command line's bash completion (debian/ packs them; dh_compress compresses the pages).
install(FILES ${PROJECT_SOURCE_DIR}/data/porvane2-sample.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 24 32 48 64 128)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/porvane2-sample-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME porvane2-sample.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/man/porvane2-sample.1 ${PROJECT_SOURCE_DIR}/man/porvane2-sim.1
  ${PROJECT_SOURCE_DIR}/man/porvane2.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# What bash-completion loads when porvane2 is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/data/bash-completion/porvane2
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# The wedge as a service for one device, and the rule that starts it on plug: both off until
# the user enables the unit for a device and copies the rule into /etc/udev/rules.d.
install(FILES "${PROJECT_SOURCE_DIR}/data/systemd/porvane2-wedge@.service"
  DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/data/udev/71-porvane2-wedge.rules
  DESTINATION ${CMAKE_INSTALL_DATADIR}/porvane2/udev)
# Typing outside X: the udev rule and module list that give the user at the seat /dev/uinput,
# inactive until `enable-uinput-access` (beside them) copies them into /etc.
install(FILES ${PROJECT_SOURCE_DIR}/data/uinput/70-porvane2-uinput.rules
  ${PROJECT_SOURCE_DIR}/data/uinput/porvane2-uinput.conf DESTINATION ${PORVANE_UINPUT_ACCESS_DIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/data/uinput/enable-uinput-access
  DESTINATION ${PORVANE_UINPUT_ACCESS_DIR})
