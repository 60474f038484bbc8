// End-to-end tests of the builder on the Qt window.
