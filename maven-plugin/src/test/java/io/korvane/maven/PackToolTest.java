package io.korvane.maven;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertNull;

import org.junit.Test;

public class PackToolTest {
    @Test
    public void carriedPlatformFollowsOsNameAndArch() {
        String[][] cases = {
            {"Linux", "amd64", "linux-x64"},
            {"Linux", "aarch64", "linux-arm64"},
            {"Mac OS X", "x86_64", "macos-x64"},
            {"Mac OS X", "aarch64", "macos-arm64"},
            {"Windows 11", "amd64", "windows-x64"},
            {"Linux", "riscv64", null},
            {"FreeBSD", "amd64", null},
        };
        for (String[] row : cases) {
            String platform = PackTool.platformOf(row[0], row[1]);
            if (row[2] == null) assertNull(row[0] + "/" + row[1], platform);
            else assertEquals(row[0] + "/" + row[1], row[2], platform);
        }
    }
}
