# Sourced by scripts/test: starts and stops the peers that the integration tests need, and
# exports where the tests find them. Each service adds itself to the two functions below.

start_test_services() {
  :
}

stop_test_services() {
  :
}
