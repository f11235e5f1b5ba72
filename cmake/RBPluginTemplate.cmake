# The new-project command of the author kit (bin/rbplugin-new) and the template it copies.
install(PROGRAMS cmake/template/rbplugin-new DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY cmake/template/project/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/rbplugin/template
  USE_SOURCE_PERMISSIONS)
