package io.korvane.maven;

import static org.junit.Assert.assertEquals;

import org.junit.Test;

public class ProjectVersionTest {
    private static final String[][] CASES = {
        {"1.2.3", "1.2.3.0"},
        {"1.2.3-SNAPSHOT", "1.2.3.0"},
        {"2.0", "2.0.0.0"},
        {"7", "7.0.0.0"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"2024.01.05", "2024.1.5.0"},
        {"1.0.0.Final", "1.0.0.0"},
        {"3.1-beta-2", "3.1.0.0"},
        {"1.10.0-rc1", "1.10.0.0"},
        {"0.0.1", "0.0.1.0"},
        {"1..2", "1.0.0.0"},
        {"SNAPSHOT", null},
    };

    @Test
    public void mapsMavenVersionsToFourNumbers() {
        for (String[] row : CASES) {
            assertEquals(row[0], row[1], ProjectVersion.fourNumbers(row[0]));
        }
    }
}
