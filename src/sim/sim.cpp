// simulated instrument
