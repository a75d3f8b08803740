"""The package's version: that of the library it ships, QUORBEL_VERSION_* in quorbel.h (a test of
the build checks that they agree). The wheel's metadata takes it from here."""

__version__ = "1.2.0"
