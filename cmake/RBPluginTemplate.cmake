# The new-project command of the author kit (bin/rbplugin-new) and the template it copies.
install(PROGRAMS template/rbplugin-new DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY template/project/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/rbplugin/template
  USE_SOURCE_PERMISSIONS)
